#pragma once
// The port box: a combo box that lets its owner refresh the entries each time
// the list drops down, so an adapter plugged in after the start shows up.
#include <QComboBox>
#include <functional>
#include <utility>

namespace vurn {

class PortBox : public QComboBox {
public:
    explicit PortBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    void setOnOpening(std::function<void()> onOpening) { onOpening_ = std::move(onOpening); }
    void showPopup() override {
        if (onOpening_) onOpening_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> onOpening_;
};

}  // namespace vurn
