// A teacher's program editing a group's report file or plan file edit after edit, as the editors
// do, telling each edit on standard output once it is committed, until it is killed: the privacy test
// kills it at any moment and then looks at everything it left on disk.
//
// privacy-editor report|plan FILE PREFIX  (the settings file comes from TIZANOVA_CONFIG)
#include "stagereports/reportsections.h"
#include "stagereports/tdminfotapa.h"
#include "supportplans/plandatabase.h"

#include <cstdio>
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const bool report = qstrcmp(argv[1], "report") == 0;
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString prefix = QString::fromUtf8(argv[3]);
    try {
        tz::stagereports::TDMinfotapa reports;
        tz::supportplans::PlanDatabase plans;
        if (report)
            reports.open(path);
        else
            plans.abre(path);
        for (int n = 1;; ++n) {
            const QString text = QStringLiteral("%1 %2").arg(prefix).arg(n);
            if (report) {
                tz::stagereports::saveCompetenceTexts(
                    reports.database(), tz::stagereports::CompetenceReport::Stage, QStringLiteral("2026"),
                    QStringLiteral("999001"), {text});
            } else {
                tz::supportplans::Plan plan;
                plan.anno = QStringLiteral("2026");
                plan.numero = QStringLiteral("999001");
                plan.tipo = QStringLiteral("102");
                plan.textos[0] = text;
                plans.guardaPlan(plan);
            }
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    } catch (const tz::Error& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
}
