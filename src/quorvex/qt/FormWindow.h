#pragma once
// A form in a window of its own: the window's title is the form's caption and its client area
// the form's size. Closing the window unloads the form; when the form is unloaded (its Close
// button, its code), the window closes.
#include <QWidget>

#include <string>

namespace qvkm {
class Form;
}

namespace qvkm::qt {

class FormView;

class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(Form& form, QWidget* parent = nullptr);
    FormView& view() const { return *view_; }
    // Writes the shown window, with every pending model change drawn, to a PNG file; false when
    // the file cannot be written.
    bool savePicture(const std::string& pngFile);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    Form& form_;
    FormView* view_;
};

} // namespace qvkm::qt
