#pragma once
// Text: a font found through fontconfig for the language in use, strings drawn with SDL_ttf (UTF-8) and kept
// as textures.
//
// Font choice: fontconfig's best match for "sans-serif:lang=zh-cn" (Simplified Chinese), "...=zh-tw"
// (Traditional) or "...=en" (every other language; the game's texts are English or Chinese). The match
// must really cover the language: fontconfig always answers some font, so an answer whose language set
// lacks the language counts as none found. Font collections (.ttc, such as Noto Sans CJK) are opened at
// the face index fontconfig names. When no font is found, one error line says so and every draw draws
// nothing and answers false; nothing crashes.
//
// Cache: each drawn string is one texture, keyed by (text, pixel size, colour), kept while it is among the
// 256 most recently drawn. Fonts are opened once per pixel size.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tavo/platform/Device.h"
#include "tavo/render/Types.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace platform::render {

struct FontFile {
    std::string path;
    int index = 0;       // face index within a collection
    std::string family;  // as fontconfig names it
};

// The fontconfig language tag used for a system language: "zh-cn", "zh-tw" or "en".
std::string fontLanguage(SystemLanguage language);
// The best installed font covering `fontconfigLang`; nullopt with the error line
// "render: no font covers language <lang>" when there is none.
std::optional<FontFile> findFont(std::string_view fontconfigLang);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
// Where the anchor point sits on the text's box, on screen (text is always drawn upright).
struct TextAlign {
    HAlign h = HAlign::Center;
    VAlign v = VAlign::Middle;
};

struct TextExtent {
    int width = 0;
    int height = 0;
};

class TextRenderer {
  public:
    static constexpr size_t kCacheCapacity = 256;

    // Looks the font up at once (one error line when none covers the language).
    TextRenderer(SDL_Renderer* renderer, SystemLanguage language);
    // Uses the given font file (nullopt behaves as no font found, without a further line).
    TextRenderer(SDL_Renderer* renderer, std::optional<FontFile> font);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool ready() const { return m_font.has_value(); }
    const std::optional<FontFile>& font() const { return m_font; }

    // Size in output pixels of `text` at `pixelSize` (the font's em size); nullopt without a font.
    std::optional<TextExtent> measure(std::string_view text, int pixelSize);
    // Draws `text` with its box placed by `align` at `anchor` (output pixels). Writes the box to `drawn`
    // when given. False when nothing could be drawn (no font, a string the font cannot render); an empty
    // string draws nothing and answers true.
    bool draw(std::string_view text, Point anchor, int pixelSize, Rgba color, TextAlign align,
              Rect* drawn = nullptr);

    size_t cachedStrings() const { return m_entries.size(); }

  private:
    struct Key {
        std::string text;
        int size;
        uint32_t color;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        SDL_Texture* texture;
        int w;
        int h;
    };

    TTF_Font* fontAt(int pixelSize);
    const Entry* texture(std::string_view text, int pixelSize, Rgba color);
    void closeFonts();

    SDL_Renderer* m_renderer;
    std::optional<FontFile> m_font;
    bool m_ttfStarted = false;
    bool m_reportedOpenFailure = false;
    std::map<int, TTF_Font*> m_fonts;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
};

}  // namespace platform::render
