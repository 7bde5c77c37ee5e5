/*
 * Converts between model units and Qt: lengths through the twips-per-pixel that Host::current()
 * gives on each call, colours by splitting a plain value into bytes or mapping a system colour's
 * low byte to a palette role, plus fonts, key events and text positions. The functions are static
 * and keep no state, so each result follows the host and palette current at call time.
 */
#include "quorvex/qt/QtConvert.h"

#include "quorvex/host/Colors.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/Keys.h"

#include <QKeyEvent>
#include <QPalette>

#include <cmath>

namespace qvkm::qt {

namespace {
// Rounds to the nearest pixel, halves away from zero; a divisor of zero or below returns the twips
// unchanged. Example: 20 twips at 15 per pixel is 1.33, so 1 pixel; 23 twips is 1.53, so 2.
int divRound(int a, int b) { return b <= 0 ? a : static_cast<int>(std::lround(static_cast<double>(a) / b)); }
} // namespace

int QtConvert::pixelsX(int twips) { return divRound(twips, Host::current().twipsPerPixelX()); }
int QtConvert::pixelsY(int twips) { return divRound(twips, Host::current().twipsPerPixelY()); }
// With a positive factor pixelsX(twipsX(p)) gives back p, while twipsX(pixelsX(t)) can differ from
// t by up to half a pixel.
int QtConvert::twipsX(int pixels) { return pixels * Host::current().twipsPerPixelX(); }
int QtConvert::twipsY(int pixels) { return pixels * Host::current().twipsPerPixelY(); }

QColor QtConvert::color(std::int32_t value, const QPalette& p)
{
    if (!color::isSystem(value)) {
        // Red is the low byte, green the next and blue the third; the top byte is ignored.
        // Example: 0x0000FF00 gives (0, 255, 0), pure green.
        const auto v = static_cast<std::uint32_t>(value);
        return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
    }
    // Only the low byte picks the role; any index past the listed ones falls back to the window
    // colour.
    switch (static_cast<std::uint32_t>(value) & 0xFF) {
    case 0x00: return p.color(QPalette::Mid);             // scroll bars
    case 0x01: return p.color(QPalette::Dark);            // desktop
    case 0x02: return p.color(QPalette::Highlight);       // active title bar
    case 0x03: return p.color(QPalette::Mid);             // inactive title bar
    case 0x04: return p.color(QPalette::Button);          // menu bar
    case 0x05: return p.color(QPalette::Base);            // window background
    case 0x06: return p.color(QPalette::Shadow);          // window frame
    case 0x07: return p.color(QPalette::WindowText);      // menu text
    case 0x08: return p.color(QPalette::Text);            // window text
    case 0x09: return p.color(QPalette::HighlightedText); // active title text
    case 0x0A: return p.color(QPalette::Mid);             // active border
    case 0x0B: return p.color(QPalette::Midlight);        // inactive border
    case 0x0C: return p.color(QPalette::Window);          // application workspace
    case 0x0D: return p.color(QPalette::Highlight);
    case 0x0E: return p.color(QPalette::HighlightedText);
    case 0x0F: return p.color(QPalette::Button);          // button face
    case 0x10: return p.color(QPalette::Dark);            // button shadow
    case 0x11: return p.color(QPalette::Disabled, QPalette::Text); // grey text
    case 0x12: return p.color(QPalette::ButtonText);
    case 0x13: return p.color(QPalette::Disabled, QPalette::WindowText); // inactive title text
    case 0x14: return p.color(QPalette::Light);           // button highlight
    case 0x15: return p.color(QPalette::Shadow);          // 3D dark shadow
    case 0x16: return p.color(QPalette::Midlight);        // 3D light
    case 0x17: return p.color(QPalette::ToolTipText);
    case 0x18: return p.color(QPalette::ToolTipBase);
    default: return p.color(QPalette::Window);
    }
}

QFont QtConvert::font(const qvkm::Font& f)
{
    QFont q(text(f.name));
    q.setPointSizeF(f.size > 0 ? f.size : 8.25);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikethrough);
    // A fixed-pitch name keeps a fixed-pitch font even where no substitute is installed, so
    // that browse segments still line up.
    if (f.name == "Courier New" || f.name == "Courier")
        q.setStyleHint(QFont::TypeWriter);
    return q;
}

void QtConvert::installFontSubstitutes()
{
    // Each name gets fallbacks tried in order, and the first installed family is used; QFont
    // substitutions apply to the whole application.
    QFont::insertSubstitutions("Courier New", {"Liberation Mono", "DejaVu Sans Mono", "Monospace"});
    QFont::insertSubstitutions("Courier", {"Liberation Mono", "DejaVu Sans Mono", "Monospace"});
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Times New Roman", {"Liberation Serif", "DejaVu Serif"});
}

int QtConvert::keyCode(int k)
{
    // Letters and digits become their upper-case ASCII codes, and function keys keep their offset
    // from F1, so Qt's F3 becomes key::F1 + 2.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F16)
        return key::F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return key::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return key::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return key::Return;
    case Qt::Key_Escape: return key::Escape;
    case Qt::Key_Space: return key::Space;
    case Qt::Key_PageUp: return key::PageUp;
    case Qt::Key_PageDown: return key::PageDown;
    case Qt::Key_End: return key::End;
    case Qt::Key_Home: return key::Home;
    case Qt::Key_Left: return key::Left;
    case Qt::Key_Up: return key::Up;
    case Qt::Key_Right: return key::Right;
    case Qt::Key_Down: return key::Down;
    case Qt::Key_Insert: return key::Insert;
    case Qt::Key_Delete: return key::Delete;
    default: return 0;
    }
}

int QtConvert::shiftMask(const QKeyEvent& e)
{
    int m = 0;
    // Shift+Tab arrives as Backtab, which keyCode maps to plain Tab, so the Shift bit is added
    // here even when the platform reports no Shift modifier.
    if (e.modifiers() & Qt::ShiftModifier || e.key() == Qt::Key_Backtab)
        m |= key::ShiftMask;
    if (e.modifiers() & Qt::ControlModifier)
        m |= key::CtrlMask;
    if (e.modifiers() & Qt::AltModifier)
        m |= key::AltMask;
    return m;
}

std::string QtConvert::typedText(const QKeyEvent& e)
{
    // Meta blocks text as well as Ctrl and Alt. Any control character (below 0x20, or DEL) empties
    // the whole result, so Return, Tab and Backspace type nothing.
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const QString t = e.text();
    if (t.isEmpty())
        return {};
    for (const QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    return text(t);
}

int QtConvert::utf16Index(const QString& s, int codePoints)
{
    int i = 0;
    // A high surrogate followed by another unit is one code point spanning two units; a high
    // surrogate at the end counts as one. Example: in "a😀b", code point 2 is UTF-16 index 3.
    for (int n = 0; n < codePoints && i < s.size(); ++n)
        i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    return i;
}

int QtConvert::codePointIndex(const QString& s, int utf16)
{
    int n = 0;
    // An index inside a surrogate pair rounds up to the following code point. Example: in "a😀b",
    // UTF-16 index 2 and index 3 both give 2.
    for (int i = 0; i < utf16 && i < s.size(); ++n)
        i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    return n;
}

} // namespace qvkm::qt
