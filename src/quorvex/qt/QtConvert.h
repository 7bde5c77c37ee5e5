#pragma once
// Translations between the models' units and Qt's: twips and pixels, the 32-bit colours (plain
// 0x00BBGGRR or system 0x800000nn) and the palette, model fonts and QFont (with the
// metric-compatible substitutes of the desktop font names), Qt key events and the key codes
// and shift masks the models take.
#include "quorvex/host/Font.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

class QKeyEvent;
class QPalette;

namespace qvkm::qt {

class QtConvert {
public:
    // Pixels of a length in twips at the host's resolution (Host::current()), rounded.
    static int pixelsX(int twips);
    static int pixelsY(int twips);
    static int twipsX(int pixels);
    static int twipsY(int pixels);

    // A colour as the palette shows it: system colours map to the palette's roles.
    static QColor color(std::int32_t value, const QPalette& palette);
    static QFont font(const qvkm::Font& f);
    // Maps the desktop font names the controls use ("Courier New", "Arial", "MS Sans Serif")
    // to installed fonts of the same metrics. Called once by the host.
    static void installFontSubstitutes();

    // The model key code of a Qt key (0 when the models know no such key).
    static int keyCode(int qtKey);
    // The shift mask (key::ShiftMask | CtrlMask | AltMask) of the event's modifiers.
    static int shiftMask(const QKeyEvent& e);
    // The text a key event types, or "" when it types nothing printable (a control character,
    // or Ctrl or Alt held).
    static std::string typedText(const QKeyEvent& e);

    // Positions in a text: the models count code points, QString counts UTF-16 units.
    static int utf16Index(const QString& s, int codePoints);
    static int codePointIndex(const QString& s, int utf16);

    static QString text(const std::string& s) { return QString::fromStdString(s); }
    static std::string text(const QString& s) { return s.toStdString(); }
};

} // namespace qvkm::qt
