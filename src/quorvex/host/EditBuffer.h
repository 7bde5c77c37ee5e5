#pragma once
// The text of an edit field with its caret and selection, counted in code points, shared by
// the text box and the editable combo box. Lines end in "\r\n" (a lone "\n" also ends a line);
// a caret never stops between the two characters of a "\r\n" when the user moves or deletes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvkm {

class EditBuffer {
public:
    // The UTF-8 form of one code point.
    static std::string fromCodePoint(int cp);

    const std::string& text() const { return text_; }
    // Replaces the whole text; caret at 0, nothing selected.
    void setText(std::string_view t);
    int length() const { return static_cast<int>(starts().size()) - 1; }

    int selStart() const;
    int selLength() const;
    std::string selText() const;
    // Both clamp into the text; setSelStart leaves nothing selected, setSelLength selects from
    // selStart on. Callers check for negative values.
    void setSelStart(int n);
    void setSelLength(int n);
    // Caret and anchor set directly (clamped); the selection lies between them.
    void select(int anchor, int caret);
    int caret() const { return caret_; }

    // Replaces the selection by t. With maxLength > 0 nothing is inserted unless all of t fits
    // (as when a person types); returns whether the text changed.
    bool replaceSelection(std::string_view t, int maxLength);
    // Backspace and the Delete key: the selection, else the code point (or "\r\n") before or
    // after the caret. Return whether the text changed.
    bool backspace();
    bool deleteForward();

    // Caret moves; with extend the anchor stays and the selection grows or shrinks.
    void left(bool extend);
    void right(bool extend);
    void lineHome(bool extend);
    void lineEnd(bool extend);
    void lineUp(bool extend);
    void lineDown(bool extend);
    void textHome(bool extend) { moveTo(0, extend); }
    void textEnd(bool extend) { moveTo(length(), extend); }

private:
    void moveTo(int pos, bool extend);
    std::string_view at(int i) const; // the code point i
    bool isBreak(int i) const;        // at(i) is "\r" or "\n"
    // Replaces the code points [from, to) by t, cut into code points on its own.
    void splice(int from, int to, std::string_view t);
    int startOfLine(int pos) const;
    int endOfLine(int pos) const;
    void eraseRange(int from, int to);

    // starts_, made afresh first when the text was replaced since (a field refreshed on every
    // record move is rarely edited: its code points are cut only when asked for).
    const std::vector<std::size_t>& starts() const;

    std::string text_;
    // Where each code point (or invalid byte) of text_ begins, and text_.size() last: a caret
    // position i is the byte starts_[i]. Stale (to be made again) after setText.
    mutable std::vector<std::size_t> starts_{0};
    mutable bool startsStale_ = false;
    int anchor_ = 0;
    int caret_ = 0;
};

} // namespace qvkm
