#pragma once
// `TavoShare`: a share button. It sits on an object that carries a button, connects `onClick` to that
// button's click event when it is created, and hands its subject and body to the native component's text
// sharing (TAVOManager::shareString). The texts are none until `setShareInfo` (or the about panel's
// `setAboutParam`) sets them; a press before then shares an empty subject and body.
//
// The connection is made once, in awake (for an object built hidden: when it is first shown), so a click
// in the frame the button appears already shares; it stays in place while the object is hidden and shown
// again, and is taken off the button when the behaviour leaves the scene. An object without a button gets
// an error line and nothing is connected.
//
// Do not also bind "TavoShare.onClick" in scene data to the button this behaviour sits on: it would share
// twice per press. The registered method is there for other buttons.
//
// Nothing is stored; the texts live as long as the object. Main thread only.

#include "tavo/platform/OptString.h"
#include "tavo/platform/engine/Behaviour.h"

#pragma GCC visibility push(default)

namespace tavo {

class TavoShare : public tavo::platform::Behaviour {
  public:
    static constexpr const char* TAG = "TavoShare adver";

    void awake() override;
    void onDestroy() override;

    // Shares the current subject and body (none as empty text).
    void onClick();
    // Sets both texts as given, none included.
    void setShareInfo(tavo::platform::OptString subject, tavo::platform::OptString body);

    const tavo::platform::OptString& shareSubject() const { return m_shareSubject; }
    const tavo::platform::OptString& shareBody() const { return m_shareBody; }
    // Whether onClick is connected to the button of this object.
    bool connected() const { return m_clickConnection != 0; }

  private:
    tavo::platform::OptString m_shareSubject;
    tavo::platform::OptString m_shareBody;
    int m_clickConnection = 0;  // id on the button's click event; 0: not connected
};

}  // namespace tavo

#pragma GCC visibility pop
