#include "tavo/render/Fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifndef TAVO_RENDER_BUNDLED_FONT
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <filesystem>

#include "tavo/render/RenderLog.h"

namespace platform::render {
namespace {

constexpr int kMinPixelSize = 4;
constexpr int kMaxPixelSize = 512;
constexpr size_t kMaxOpenSizes = 24;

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

std::optional<TextExtent> TextRenderer::measure(std::string_view text, int pixelSize) {
    TTF_Font* font = fontAt(pixelSize);
    if (font == nullptr) return std::nullopt;
    const std::string s(text);
    int w = 0;
    int h = 0;
    if (s.empty()) return TextExtent{0, TTF_FontHeight(font)};
    if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return std::nullopt;
    return TextExtent{w, h};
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
    if (m_entries.size() >= kCacheCapacity) {
        Entry& last = m_entries.back();
        SDL_DestroyTexture(last.texture);
        m_index.erase(last.key);
        m_entries.pop_back();
    }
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

}  // namespace platform::render
