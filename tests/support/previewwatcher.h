#pragma once

#include "platform/ui/reportpreview.h"

#include <QApplication>
#include <QTimer>
#include <vector>

namespace tz::test {

// Looks at every report preview that opens modally while it lives: keeps what it showed and
// closes it, as a user who has read it would.
class PreviewWatcher {
public:
    struct Seen {
        report::ReportDocument document;
        ui::PreviewButtons buttons;
        QWidget* parent = nullptr;
    };

    PreviewWatcher() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* preview = qobject_cast<ui::ReportPreview*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            seen.push_back({preview->document(), preview->buttons(), preview->parentWidget()});
            preview->reject();
        });
        m_timer.start(10);
    }

    std::vector<Seen> seen;

private:
    QTimer m_timer;
};

} // namespace tz::test
