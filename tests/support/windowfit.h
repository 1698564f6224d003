#pragma once

// Watches every window that shows while it lives, as on a school laptop (1280x720): a window whose
// frame runs off its screen's free area, a button cut off by the window or by the box that holds
// it, or a toolbar command folded away behind the toolbar's "»", is a test failure naming the
// window, the button and the places. Buttons inside a scrolled area count as shown: the user
// scrolls to them.

#include <QObject>
#include <QStringList>

class QWidget;

namespace tz::test {

class WindowFitWatcher : public QObject {
public:
    WindowFitWatcher();
    ~WindowFitWatcher() override;

    // The class names of the windows checked, in the order they first showed.
    const QStringList& seen() const { return m_seen; }

    // What keeps `window` from fitting its screen; empty when it fits.
    static QStringList problems(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check(QWidget* window);

    QStringList m_seen;
};

} // namespace tz::test
