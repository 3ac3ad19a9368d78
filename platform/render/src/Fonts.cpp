#include "tavo/render/Fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifndef TAVO_RENDER_BUNDLED_FONT
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tavo/render/RenderLog.h"

namespace tavo::platform::render {
namespace {

constexpr int kMinPixelSize = 4;
constexpr int kMaxPixelSize = 512;
constexpr size_t kMaxOpenSizes = 24;

constexpr int kSizeBuckets[] = {8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,  32,  34,  36,  38,
                                40, 44, 48, 52, 56, 60, 64, 72, 80, 88, 96, 112, 128, 160, 192, 256};

// The next code point of UTF-8 text at `i` (advanced past it); U+FFFD for a broken sequence.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

uint32_t packColor(Rgba c) {
    return (static_cast<uint32_t>(c.r) << 24) | (static_cast<uint32_t>(c.g) << 16) |
           (static_cast<uint32_t>(c.b) << 8) | c.a;
}

}  // namespace

std::string fontLanguage(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::Chinese:
        case SystemLanguage::ChineseSimplified:
            return "zh-cn";
        case SystemLanguage::ChineseTraditional:
            return "zh-tw";
        default:
            return "en";
    }
}

#ifdef TAVO_RENDER_BUNDLED_FONT
// A build without fontconfig (the browser's) bundles one font that covers every text it shows.
std::optional<FontFile> findFont(std::string_view fontconfigLang) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(TAVO_RENDER_BUNDLED_FONT, ec))
        return FontFile{TAVO_RENDER_BUNDLED_FONT, 0, "bundled"};
    renderLog(LogSeverity::Error, "render: no font covers language " + std::string(fontconfigLang) +
                                      " (the bundled font " TAVO_RENDER_BUNDLED_FONT " is missing)");
    return std::nullopt;
}
#else
std::optional<FontFile> findFont(std::string_view fontconfigLang) {
    const std::string lang(fontconfigLang);
    const std::string missing = "render: no font covers language " + lang;
    // A configuration of our own, destroyed after the lookup: fontconfig's process-wide one is never freed
    // and shows up as a leak under LeakSanitizer. The lookup is made once per renderer (about 15 ms).
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        renderLog(LogSeverity::Error, missing + " (fontconfig did not start)");
        return std::nullopt;
    }
    const std::string query = "sans-serif:lang=" + lang;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str()));
    if (pattern == nullptr) {
        FcConfigDestroy(config);
        renderLog(LogSeverity::Error, missing);
        return std::nullopt;
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);

    std::optional<FontFile> found;
    if (match != nullptr) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        FcLangSet* langs = nullptr;
        int index = 0;
        const bool covers =
            FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang.c_str())) != FcLangDifferentLang;
        if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetString(match, FC_FAMILY, 0, &family);
            std::error_code ec;
            const std::string path = reinterpret_cast<const char*>(file);
            if (std::filesystem::is_regular_file(path, ec)) {
                found = FontFile{path, index, family != nullptr ? reinterpret_cast<const char*>(family) : ""};
            }
        }
        FcPatternDestroy(match);
    }
    FcConfigDestroy(config);
    if (!found) renderLog(LogSeverity::Error, missing);
    return found;
}
#endif

size_t TextRenderer::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<std::string>{}(k.text);
    h ^= std::hash<uint64_t>{}((static_cast<uint64_t>(k.color) << 20) ^ static_cast<uint64_t>(k.size)) +
         0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

TextRenderer::TextRenderer(SDL_Renderer* renderer, SystemLanguage language)
    : TextRenderer(renderer, findFont(fontLanguage(language))) {}

TextRenderer::TextRenderer(SDL_Renderer* renderer, std::optional<FontFile> font)
    : m_renderer(renderer), m_font(std::move(font)) {
    if (!m_font) return;
    if (TTF_Init() != 0) {
        renderLog(LogSeverity::Error,
                  std::string("render: text is off, SDL_ttf did not start: ") + TTF_GetError());
        m_font.reset();
        return;
    }
    m_ttfStarted = true;
}

TextRenderer::~TextRenderer() {
    for (Entry& e : m_entries) SDL_DestroyTexture(e.texture);
    if (m_atlas != nullptr) SDL_DestroyTexture(m_atlas);
    closeFonts();
    if (m_ttfStarted) TTF_Quit();
}

void TextRenderer::closeFonts() {
    for (auto& [size, font] : m_fonts) TTF_CloseFont(font);
    m_fonts.clear();
}

TTF_Font* TextRenderer::fontAt(int pixelSize) {
    if (!m_font) return nullptr;
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    if (auto it = m_fonts.find(pixelSize); it != m_fonts.end()) return it->second;
    // A window resized continuously asks for many sizes; keep the set small.
    if (m_fonts.size() >= kMaxOpenSizes) closeFonts();
    TTF_Font* font = TTF_OpenFontIndex(m_font->path.c_str(), pixelSize, m_font->index);
    if (font == nullptr) {
        if (!m_reportedOpenFailure) {
            renderLog(LogSeverity::Error, "render: cannot open font " + m_font->path + ": " + TTF_GetError());
            m_reportedOpenFailure = true;
        }
        return nullptr;
    }
    m_fonts.emplace(pixelSize, font);
    return font;
}

int TextRenderer::rasterSize(int pixelSize) {
    for (int b : kSizeBuckets)
        if (b >= pixelSize) return b;
    return std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
}

std::optional<TextExtent> TextRenderer::measure(std::string_view text, int pixelSize) {
    // Measured at the raster size the atlas draws it at, scaled: what layout() will draw.
    const int raster = rasterSize(pixelSize);
    TTF_Font* font = fontAt(raster);
    if (font == nullptr) return std::nullopt;
    const std::string s(text);
    int w = 0;
    int h = 0;
    const double scale = static_cast<double>(pixelSize) / raster;
    if (s.empty()) return TextExtent{0, static_cast<int>(std::lround(TTF_FontHeight(font) * scale))};
    if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return std::nullopt;
    return TextExtent{static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale))};
}

void TextRenderer::resetAtlas() {
    if (m_beforeReset) m_beforeReset();
    m_glyphs.clear();
    m_shelfX = m_shelfY = m_shelfH = 0;
    ++m_atlasResets;
}

const TextRenderer::Glyph* TextRenderer::glyph(TTF_Font* font, int raster, uint32_t cp, bool& reset) {
    const uint64_t key = (static_cast<uint64_t>(raster) << 32) | cp;
    if (auto it = m_glyphs.find(key); it != m_glyphs.end()) return &it->second;
    if (m_atlas == nullptr) {
        m_atlas = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                    kAtlasSize, kAtlasSize);
        if (m_atlas == nullptr) return nullptr;
        SDL_SetTextureBlendMode(m_atlas, SDL_BLENDMODE_BLEND);
    }
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) return nullptr;
    g.advance = advance;
    g.minx = std::min(minx, 0);
    SDL_Surface* surface = nullptr;
    if (maxx > minx && maxy > miny) {
        surface = TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
        if (surface == nullptr) return nullptr;
    }
    if (surface != nullptr) {
        SDL_Surface* argb = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                                ? surface
                                : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        const int w = std::min(argb->w, kAtlasSize), h = std::min(argb->h, kAtlasSize);
        // Shelves from the top; one pixel apart so that filtering never reaches a neighbour.
        if (m_shelfX + w + 1 > kAtlasSize) {
            m_shelfX = 0;
            m_shelfY += m_shelfH + 1;
            m_shelfH = 0;
        }
        if (m_shelfY + h > kAtlasSize) {
            resetAtlas();
            reset = true;
        }
        g.x = m_shelfX;
        g.y = m_shelfY;
        g.w = w;
        g.h = h;
        const SDL_Rect at{g.x, g.y, w, h};
        SDL_UpdateTexture(m_atlas, &at, argb->pixels, argb->pitch);
        m_shelfX += w + 1;
        m_shelfH = std::max(m_shelfH, h);
        if (argb != surface) SDL_FreeSurface(argb);
        SDL_FreeSurface(surface);
    }
    return &m_glyphs.emplace(key, g).first->second;
}

bool TextRenderer::layout(std::string_view text, Point anchor, int pixelSize, TextAlign align,
                          std::vector<GlyphQuad>& out, Rect* box) {
    out.clear();
    if (!m_font) return false;
    if (text.empty()) {
        if (box != nullptr) *box = Rect{anchor.x, anchor.y, 0, 0};
        return true;
    }
    const int raster = rasterSize(std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize));
    TTF_Font* font = fontAt(raster);
    if (font == nullptr) return false;
    const std::string s(text);
    int tw = 0, th = 0;
    if (TTF_SizeUTF8(font, s.c_str(), &tw, &th) != 0) return false;
    const float scale = static_cast<float>(pixelSize) / static_cast<float>(raster);
    const float w = static_cast<float>(tw) * scale;
    const float h = static_cast<float>(TTF_FontHeight(font)) * scale;
    float x = anchor.x;
    float y = anchor.y;
    if (align.h == HAlign::Center) x -= w * 0.5f;
    if (align.h == HAlign::Right) x -= w;
    if (align.v == VAlign::Middle) y -= h * 0.5f;
    if (align.v == VAlign::Bottom) y -= h;
    // Whole pixels keep glyph edges sharp.
    x = std::round(x);
    y = std::round(y);
    // A glyph added may fill the atlas, which then starts over: lay the text out again from the start.
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.clear();
        bool reset = false;
        float pen = 0.0f;
        uint32_t previous = 0;
        const float inv = 1.0f / static_cast<float>(kAtlasSize);
        for (size_t i = 0; i < s.size();) {
            const uint32_t cp = nextCodepoint(s, i);
            if (previous != 0) pen += static_cast<float>(TTF_GetFontKerningSizeGlyphs32(font, previous, cp));
            previous = cp;
            const Glyph* g = glyph(font, raster, cp, reset);
            if (g == nullptr) continue;
            if (g->w > 0) {
                const Rect dst{x + (pen + static_cast<float>(g->minx)) * scale, y,
                               static_cast<float>(g->w) * scale, static_cast<float>(g->h) * scale};
                out.push_back({dst, Rect{g->x * inv, g->y * inv, g->w * inv, g->h * inv}});
            }
            pen += static_cast<float>(g->advance);
        }
        if (!reset) break;
    }
    if (box != nullptr) *box = Rect{x, y, w, h};
    return true;
}

const TextRenderer::Entry* TextRenderer::texture(std::string_view text, int pixelSize, Rgba color) {
    Key key{std::string(text), std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize), packColor(color)};
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return &*it->second;
    }
    TTF_Font* font = fontAt(key.size);
    if (font == nullptr) return nullptr;
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(font, key.text.c_str(), SDL_Color{color.r, color.g, color.b, color.a});
    if (surface == nullptr) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(m_renderer, surface);
    const int w = surface->w;
    const int h = surface->h;
    SDL_FreeSurface(surface);
    if (tex == nullptr) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4u;
    while (!m_entries.empty() && m_cachedBytes + bytes > kCacheBytes) {
        Entry& last = m_entries.back();
        SDL_DestroyTexture(last.texture);
        m_cachedBytes -= static_cast<size_t>(last.w) * static_cast<size_t>(last.h) * 4u;
        m_index.erase(last.key);
        m_entries.pop_back();
    }
    m_cachedBytes += bytes;
    m_entries.push_front(Entry{key, tex, w, h});
    m_index.emplace(std::move(key), m_entries.begin());
    return &m_entries.front();
}

bool TextRenderer::draw(std::string_view text, Point anchor, int pixelSize, Rgba color, TextAlign align,
                        Rect* drawn) {
    if (!m_font) return false;
    if (text.empty()) {
        if (drawn != nullptr) *drawn = Rect{anchor.x, anchor.y, 0, 0};
        return true;
    }
    const Entry* e = texture(text, pixelSize, color);
    if (e == nullptr) return false;
    const float w = static_cast<float>(e->w);
    const float h = static_cast<float>(e->h);
    float x = anchor.x;
    float y = anchor.y;
    if (align.h == HAlign::Center) x -= w * 0.5f;
    if (align.h == HAlign::Right) x -= w;
    if (align.v == VAlign::Middle) y -= h * 0.5f;
    if (align.v == VAlign::Bottom) y -= h;
    // Whole pixels keep glyph edges sharp.
    const SDL_Rect dst{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), e->w, e->h};
    SDL_RenderCopy(m_renderer, e->texture, nullptr, &dst);
    if (drawn != nullptr) {
        *drawn = Rect{static_cast<float>(dst.x), static_cast<float>(dst.y), w, h};
    }
    return true;
}

}  // namespace tavo::platform::render
