#include "app/AdOverlay.h"

#include <algorithm>
#include <cmath>

#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"
#include "tavo/render/Renderer.h"

namespace ringroll::app {

using tavo::platform::render::HAlign;
using tavo::platform::render::Point;
using tavo::platform::render::Rect;
using tavo::platform::render::Rgba;
using tavo::platform::render::VAlign;

namespace {

void logLine(const std::string& line) {
    if (tavo::platform::services().log != nullptr)
        tavo::platform::log().write(tavo::platform::LogSeverity::Plain, line);
}

std::string describe(const tavo::platform::AdDisplay& ad) {
    std::string s = std::string(tavo::platform::adNetworkName(ad.network)) + " " +
                    std::string(tavo::platform::adFormatName(ad.format));
    if (!ad.unit.empty()) s += " " + ad.unit;
    return s;
}

std::string bannerName(const tavo::platform::AdDisplay& ad) {
    std::string s = std::string(tavo::platform::adNetworkName(ad.network)) + " banner";
    if (!ad.unit.empty()) s += " " + ad.unit;
    return s;
}

const Rgba kPage{18, 22, 34, 255};
const Rgba kCard{36, 44, 66, 255};
const Rgba kAccent{255, 196, 40, 255};
const Rgba kText{240, 240, 245, 255};
const Rgba kDimText{160, 166, 184, 255};
const Rgba kButton{235, 235, 240, 255};
const Rgba kButtonPressed{190, 190, 200, 255};
const Rgba kButtonDisabled{90, 96, 112, 255};
const Rgba kButtonText{30, 30, 40, 255};

}  // namespace

AdOverlay::AdOverlay(OverlayOptions options) : m_options(options) {}

void AdOverlay::presentFullScreen(const tavo::platform::AdDisplay& ad,
                                  tavo::platform::AdPresentation presentation) {
    logLine("ads: presenting " + describe(ad));
    m_fullScreen.push_back({ad, std::move(presentation), 0.0});
    m_pressOnClose = false;
}

void AdOverlay::showBanner(const tavo::platform::AdDisplay& banner, tavo::platform::BannerSide side) {
    logLine("ads: showing " + bannerName(banner) +
            (side == tavo::platform::BannerSide::Top ? " at top" : " at bottom"));
    for (Banner& b : m_banners) {
        if (b.ad == banner) {
            b.side = side;
            return;
        }
    }
    m_banners.push_back({banner, side});
}

void AdOverlay::hideBanner(const tavo::platform::AdDisplay& banner) {
    logLine("ads: hiding " + bannerName(banner));
    std::erase_if(m_banners, [&](const Banner& b) { return b.ad == banner; });
}

void AdOverlay::update(double dt) {
    std::erase_if(m_fullScreen, [](const FullScreen& f) { return !f.presentation.active(); });
    if (!m_fullScreen.empty()) m_fullScreen.back().shown += std::max(dt, 0.0);
}

std::optional<tavo::platform::AdDisplay> AdOverlay::topAd() const {
    if (m_fullScreen.empty()) return std::nullopt;
    return m_fullScreen.back().ad;
}

double AdOverlay::topShownSeconds() const {
    return m_fullScreen.empty() ? 0.0 : m_fullScreen.back().shown;
}

CloseButton AdOverlay::buttonFor(const FullScreen& f) const {
    CloseButton b;
    const float w = 150.0f;
    const float h = 84.0f;
    b.rect = {static_cast<float>(m_box.designWidth) - w - 24.0f, 24.0f, w, h};
    if (f.ad.format != tavo::platform::AdFormat::Rewarded) {
        b.enabled = true;
        b.ending = tavo::platform::AdEnding::Completed;
        b.caption = "Close";
        return b;
    }
    const double left = m_options.rewardedSeconds - f.shown;
    if (left <= 0.0) {
        b.enabled = true;
        b.ending = tavo::platform::AdEnding::Completed;
        b.caption = "Close";
    } else if (m_options.rewardedSkippable) {
        b.enabled = true;
        b.ending = tavo::platform::AdEnding::Skipped;
        b.caption = "Skip";
    } else {
        b.enabled = false;
        b.caption = std::to_string(static_cast<int>(std::ceil(left)));
    }
    return b;
}

std::optional<CloseButton> AdOverlay::closeButton() const {
    if (m_fullScreen.empty()) return std::nullopt;
    return buttonFor(m_fullScreen.back());
}

void AdOverlay::closeTop(tavo::platform::AdEnding ending) {
    FullScreen top = std::move(m_fullScreen.back());
    m_fullScreen.pop_back();
    logLine("ads: closed " + describe(top.ad) +
            (ending == tavo::platform::AdEnding::Completed ? " (watched)" : " (skipped)"));
    top.presentation.finish(ending);
    m_pressOnClose = false;
}

void AdOverlay::route(const tavo::platform::InputState& raw, tavo::platform::InputState& game) {
    if (m_fullScreen.empty()) {
        if (m_overlayHadInput) {
            m_overlayHadInput = false;
            m_keepFromGame = raw.pointerHeld && !raw.pointerPressedThisFrame;
            m_keysKeptFromGame = raw.keysHeld;  // the back key that closed the ad is not the game's
        }
        std::erase_if(m_keysKeptFromGame, [&raw](tavo::platform::Key k) { return !raw.keyHeld(k); });
        game.keysHeld.clear();
        for (tavo::platform::Key k : raw.keysHeld)
            if (!m_keysKeptFromGame.contains(k)) game.keysHeld.insert(k);
        // The game's screen is the safe area (the engine camera's), so its pointer counts from there.
        const tavo::platform::render::Rect safe = m_box.safeArea();
        game.pointerX = raw.pointerX - safe.x;
        game.pointerY = raw.pointerY - safe.y;
        if (m_keepFromGame) {
            game.pointerPressedThisFrame = false;
            game.pointerReleasedThisFrame = false;
            game.pointerHeld = false;
            if (!raw.pointerHeld) m_keepFromGame = false;
            return;
        }
        game.pointerPressedThisFrame = raw.pointerPressedThisFrame;
        game.pointerReleasedThisFrame = raw.pointerReleasedThisFrame;
        game.pointerHeld = raw.pointerHeld;
        return;
    }

    // A full-screen ad is up: the game's pointer goes up where it was and its keys are let go.
    if (!m_overlayHadInput) {
        m_overlayHadInput = true;
        m_ignoreUntilRelease = raw.pointerHeld && !raw.pointerPressedThisFrame;
        m_pressOnClose = false;
        m_escapeHeld = raw.keyHeld(tavo::platform::Key::Escape);
    }
    game.pointerPressedThisFrame = false;
    game.pointerReleasedThisFrame = game.pointerHeld;
    game.pointerHeld = false;
    game.keysHeld.clear();
    m_keepFromGame = false;

    const Point at = m_box.windowToLogical({raw.pointerX, raw.pointerY});
    const CloseButton button = buttonFor(m_fullScreen.back());
    const bool onButton = button.enabled && button.rect.contains(at);
    if (m_ignoreUntilRelease) {
        if (!raw.pointerHeld) m_ignoreUntilRelease = false;
    } else {
        if (raw.pointerPressedThisFrame) m_pressOnClose = onButton;
        if (raw.pointerReleasedThisFrame) {
            const bool click = m_pressOnClose && onButton;
            m_pressOnClose = false;
            if (click) closeTop(button.ending);
        }
    }
    const bool escape = raw.keyHeld(tavo::platform::Key::Escape);
    if (escape && !m_escapeHeld && !m_fullScreen.empty()) {
        const CloseButton b = buttonFor(m_fullScreen.back());
        if (b.enabled) closeTop(b.ending);
    }
    m_escapeHeld = escape;
}

void AdOverlay::draw(tavo::platform::render::Renderer& r) {
    if (!m_fullScreen.empty()) {
        drawFullScreen(r);
        return;
    }
    r.setView(r.logicalView());
    const float dh = static_cast<float>(m_box.designHeight);

    // The strips reach the window's edges: across its whole width, from its top or bottom edge, the
    // strip's content inside the safe area (a phone's notch and home indicator keep their margins).
    const Rect window = m_box.windowInLogical();
    const float s = m_box.scale();
    const Rect safe = m_box.safeArea();
    const float safeTop = (safe.y - m_box.content().y) / s;
    const float safeBottom = (safe.y + safe.h - m_box.content().y) / s;
    float topY = std::min(0.0f, safeTop);
    float bottomY = std::max(dh, safeBottom);
    for (const Banner& b : m_banners) {
        const bool top = b.side == tavo::platform::BannerSide::Top;
        const float y = top ? topY : bottomY - kBannerHeight;
        const bool outermost = top ? topY == std::min(0.0f, safeTop) : bottomY == std::max(dh, safeBottom);
        (top ? topY : bottomY) += top ? kBannerHeight : -kBannerHeight;
        // The outermost strip also covers the margin between it and the window's edge.
        // (a pixel past it: the rasterizer leaves out an edge that ends exactly on the last pixel row).
        const float y0 = outermost && top ? window.y - 1.0f : y;
        const float y1 = outermost && !top ? window.y + window.h + 1.0f : y + kBannerHeight;
        r.fillRoundedRect({window.x, y0, window.w, y1 - y0}, 0.0f, Rgba{250, 250, 252, 255});
        r.fillRoundedRect({window.x, top ? y + kBannerHeight - 4 : y, window.w, 4}, 0.0f, kAccent);
        r.fillRoundedRect({16, y + 30, 64, 52}, 8.0f, kAccent);
        r.drawText("Ad", {48, y + 56}, 30, kButtonText);
        r.drawText(std::string(tavo::platform::adNetworkName(b.ad.network)) + " test banner", {100, y + 40},
                   34, Rgba{30, 34, 48, 255}, {HAlign::Left, VAlign::Middle});
        if (!b.ad.unit.empty())
            r.drawText(b.ad.unit, {100, y + 80}, 24, Rgba{110, 116, 134, 255},
                       {HAlign::Left, VAlign::Middle});
    }
}

void AdOverlay::drawFullScreen(tavo::platform::render::Renderer& r) {
    const float dw = static_cast<float>(m_box.designWidth);
    // Only the top ad is visible: its page covers the whole window (started afresh rather than filled over
    // what was drawn, which would cost the software renderer a full-window polygon).
    const FullScreen& f = m_fullScreen.back();
    r.beginFrame(kPage, kPage);
    r.setView(r.logicalView());
    r.fillRoundedRect({60, 300, dw - 120, 620}, 36.0f, kCard);
    r.drawText("Test Ad", {dw * 0.5f, 380}, 44, kAccent);
    r.drawText(std::string(tavo::platform::adNetworkName(f.ad.network)), {dw * 0.5f, 500}, 72, kText);
    const bool rewarded = f.ad.format == tavo::platform::AdFormat::Rewarded;
    r.drawText(rewarded ? "Rewarded video" : "Interstitial", {dw * 0.5f, 600}, 44, kText);
    if (!f.ad.unit.empty()) r.drawText(f.ad.unit, {dw * 0.5f, 670}, 28, kDimText);
    if (rewarded) {
        const double left = m_options.rewardedSeconds - f.shown;
        const std::string line = left > 0.0
                                     ? "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s"
                                     : std::string("Reward earned");
        r.drawText(line, {dw * 0.5f, 800}, 48, kAccent);
        const float progress =
            m_options.rewardedSeconds > 0.0
                ? static_cast<float>(std::clamp(f.shown / m_options.rewardedSeconds, 0.0, 1.0))
                : 1.0f;
        r.fillRoundedRect({120, 860, dw - 240, 16}, 8.0f, kButtonDisabled);
        if (progress > 0.0f) r.fillRoundedRect({120, 860, (dw - 240) * progress, 16}, 8.0f, kAccent);
    } else {
        r.drawText("Close it to go on", {dw * 0.5f, 800}, 36, kDimText);
    }

    const CloseButton b = buttonFor(f);
    const Rgba fill = !b.enabled ? kButtonDisabled : (m_pressOnClose ? kButtonPressed : kButton);
    r.fillRoundedRect(b.rect, 24.0f, fill);
    r.drawText(b.caption, b.rect.center(), 38, b.enabled ? kButtonText : kText);
}

}  // namespace ringroll::app
