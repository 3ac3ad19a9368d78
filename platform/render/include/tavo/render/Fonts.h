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
// Two ways to draw. The renderer draws its texts from a glyph atlas (layout()): one texture of kAtlasSize
// squared pixels holds every glyph drawn so far in white, rasterised at a size bucket (the smallest of
// kSizeBuckets at or above the size asked for; quads are scaled down to the exact size) and tinted by the
// vertices, so texts go into the same batch of triangles as everything else and a text's colour costs no
// memory. When the atlas is full it starts over empty (its owner flushes what it has batched first), so its
// memory is bounded by its size. draw() renders a whole string as a texture of its own, kept in a cache
// bounded in bytes (kCacheBytes, least recently drawn out first) and keyed by (text, pixel size, colour).
// Fonts are opened once per pixel size.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavo/platform/Device.h"
#include "tavo/render/Types.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace tavo::platform::render {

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

// One glyph of a laid-out text: where it goes (output pixels) and where it is in the atlas (0..1).
struct GlyphQuad {
    Rect dst;
    Rect uv;
};

class TextRenderer {
  public:
    static constexpr size_t kCacheBytes = 4u << 20;  // string textures (draw())
    static constexpr int kAtlasSize = 1024;          // pixels a side: 4 MB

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
    size_t cachedBytes() const { return m_cachedBytes; }

    // Lays `text` out from the atlas (adding the glyphs it lacks) as draw() would place it: the quads to
    // draw with atlasTexture(), tinted. The box goes to `box` when given. False as for draw().
    bool layout(std::string_view text, Point anchor, int pixelSize, TextAlign align,
                std::vector<GlyphQuad>& out, Rect* box = nullptr);
    SDL_Texture* atlasTexture() const { return m_atlas; }
    size_t atlasGlyphs() const { return m_glyphs.size(); }
    // Times the atlas filled up and started over.
    uint64_t atlasResets() const { return m_atlasResets; }
    // Called before the atlas starts over (what was laid out before is no longer in it).
    void setBeforeAtlasReset(std::function<void()> f) { m_beforeReset = std::move(f); }
    // The raster size used for `pixelSize` (its bucket).
    static int rasterSize(int pixelSize);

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

    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0;  // in the atlas; w = 0: nothing to draw (a space)
        int advance = 0;
        int minx = 0;
    };

    TTF_Font* fontAt(int pixelSize);
    const Entry* texture(std::string_view text, int pixelSize, Rgba color);
    void closeFonts();
    const Glyph* glyph(TTF_Font* font, int raster, uint32_t codepoint, bool& reset);
    void resetAtlas();

    SDL_Renderer* m_renderer;
    std::optional<FontFile> m_font;
    bool m_ttfStarted = false;
    bool m_reportedOpenFailure = false;
    std::map<int, TTF_Font*> m_fonts;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
    size_t m_cachedBytes = 0;

    SDL_Texture* m_atlas = nullptr;
    std::unordered_map<uint64_t, Glyph> m_glyphs;  // (raster size << 32) | codepoint
    int m_shelfX = 0, m_shelfY = 0, m_shelfH = 0;
    uint64_t m_atlasResets = 0;
    std::function<void()> m_beforeReset;
};

}  // namespace tavo::platform::render
