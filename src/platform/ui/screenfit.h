#pragma once

#include <QObject>

class QWidget;

namespace tz::ui {

// Keeps every window that opens inside the free area of its screen, so that a school laptop
// (1280x720 once the panel is taken) shows each window whole, buttons included: a window larger
// than that area is made as small as its layout allows, and moved so that its frame stays on the
// screen. Windows that already fit are left where and as they are. Lives on the application
// object (installed as its event filter) for the program's run.
class ScreenFit : public QObject {
public:
    explicit ScreenFit(QObject* parent = nullptr);
    ~ScreenFit() override;

    // Fits one window now (the filter does it when a window is shown).
    static void fit(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tz::ui
