// The listings of a rural grouped school: the demo school as a "CRA" (its package holds its school
// units and their group letters) served by the loopback SFTP server, the listings window opened from
// the main window's toolbar by the management, the students listed per locality and the tally of
// enrolments per unit, group and course.
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "students/listings/tfrmlistadosgru.h"
#include "support/endtoend.h"
#include "support/previewwatcher.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

using tz::test::sftpServer;

namespace {

QString shots() {
    return tz::test::docsShots(QStringLiteral("students"));
}

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), [] {
        tz::demo::Options options;
        options.students = 60;
        options.ruralGrouped = true;
        return options;
    }());
    return instance;
}

QString allText(const tz::report::ReportDocument& document) {
    QString text;
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.pageText(page) + u'\n';
    return text;
}

// The current school year's enrolments of the demo school in state "A" or "F": number, course, group.
struct Enrolment {
    QString numero, curso, grupo;
};
QList<Enrolment> enrolmentsOfTheYear(const tz::demo::Summary& demo) {
    const tz::dbf::Table& historia = demo.plainTables.value(QStringLiteral("historia.dbf"));
    const auto field = [&](const tz::dbf::Record& r, const char* name) {
        return r.at(historia.fieldIndex(QString::fromLatin1(name))).toString();
    };
    QList<Enrolment> list;
    for (const tz::dbf::Record& r : historia.records)
        if (field(r, "anno") == demo.schoolYear && QStringList{"A", "F"}.contains(field(r, "estado")))
            list.append({field(r, "numero"), field(r, "curso"), field(r, "grupo")});
    return list;
}

class CraEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override { useSchool(school()); }
};

} // namespace

TEST_F(CraEndToEnd, TheManagementListsEachUnitsStudentsAndTalliesItsEnrolments) {
    const tz::demo::Summary& demo = school().summary();
    ASSERT_EQ(demo.optionalMembers,
              (QStringList{"vdrnumexp.dbf", "vdrlibescol.dbf", "lcra.dbf", "letracra.dbf", "vdrnumexp.mdx",
                           "vdrlibescol.mdx", "lcra.mdx", "letracra.mdx"}));
    // The current students of each unit in use: the head town teaches A to D, Valdehuesa the mixed
    // group's letter M.
    QSet<QString> current;
    const tz::dbf::Table& alumnos = demo.plainTables.value(QStringLiteral("Alumnos.dbf"));
    QMap<QString, QString> surnames;
    for (const tz::dbf::Record& r : alumnos.records) {
        const QString numero = r.at(alumnos.fieldIndex(QStringLiteral("numero"))).toString();
        current.insert(numero);
        surnames.insert(numero, r.at(alumnos.fieldIndex(QStringLiteral("ape1"))).toString() + u' ' +
                                    r.at(alumnos.fieldIndex(QStringLiteral("ape2"))).toString());
    }
    int village = 0, headTown = 0;
    QMap<QString, int> villageTally; // course -> enrolments of the unit's groups, current or former
    QStringList villageStudents;
    for (const Enrolment& e : enrolmentsOfTheYear(demo)) {
        const QChar letter = e.grupo.size() > 2 ? e.grupo.at(2) : QChar();
        if (letter == u'M') {
            ++villageTally[e.curso];
            if (current.contains(e.numero)) {
                ++village;
                villageStudents.append(surnames.value(e.numero));
            }
        } else if (QStringLiteral("ABCD").contains(letter) && current.contains(e.numero)) {
            ++headTown;
        }
    }
    ASSERT_GT(village, 1) << "the mixed group has pupils of P1 and P2";

    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmListadosGRU>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("BtnListados"),
        [&](TFrmListadosGRU& window) {
            ASSERT_TRUE(window.Pglistas->isTabVisible(TFrmListadosGRU::kTabCra)) << "a rural grouped school";
            window.Pglistas->setCurrentIndex(TFrmListadosGRU::kTabCra);
            window.BtnImpricra->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Elija una opción de listado"));
            EXPECT_TRUE(previews.seen.empty());

            // By locality: the youngest first, a new page for each unit, one running number.
            window.RGliscra->button(0)->click();
            window.BtnImpricra->click();
            ASSERT_EQ(previews.seen.size(), 1u) << avisos.texts().join(u'\n').toStdString();
            const tz::report::ReportDocument& units = previews.seen.back().document;
            ASSERT_GE(units.pageCount(), 2);
            const QString byLocality = allText(units);
            EXPECT_TRUE(units.pageText(0).contains(QStringLiteral("LOCALIDAD: Valdehuesa")))
                << units.pageText(0).left(300).toStdString();
            for (int page = 1; page < units.pageCount(); ++page)
                EXPECT_TRUE(
                    units.pageText(page).contains(QStringLiteral("LOCALIDAD: Villanueva de la Peña")));
            EXPECT_FALSE(byLocality.contains(QStringLiteral("Castrillo de Arriba"))) << "a closed unit";
            for (const QString& name : std::as_const(villageStudents))
                EXPECT_TRUE(units.pageText(0).contains(name)) << name.toStdString();
            EXPECT_TRUE(
                units.pageText(units.pageCount() - 1).contains(QString::number(village + headTown) + u'.'))
                << "the running number goes on across the units";
            EXPECT_FALSE(byLocality.contains(QString::number(village + headTown + 1) + u'.'));
            tz::test::saveFirstPage(units, shots() + QStringLiteral("/listado-cra.png"));

            // The tally: the village's unit counts its mixed group, the school's total every unit.
            window.RGliscra->button(1)->click();
            window.BtnImpricra->click();
            ASSERT_EQ(previews.seen.size(), 2u) << avisos.texts().join(u'\n').toStdString();
            const tz::report::ReportDocument& tally = previews.seen.back().document;
            const QString text = allText(tally);
            EXPECT_TRUE(text.contains(
                QStringLiteral("Alumnado matriculado en cada unidad escolar y curso que realizan")));
            EXPECT_TRUE(text.contains(QStringLiteral("Curso académico ") + demo.schoolYear));
            EXPECT_TRUE(text.contains(demo.mixedGroup));
            // The unit's row: its P1 and P2 counts, the primary sum and the unit's total.
            QStringList row;
            bool inRow = false;
            for (const QString& line : text.split(u'\n')) {
                if (line.trimmed() == u"Valdehuesa")
                    inRow = true;
                else if (line.trimmed() == demo.mixedGroup)
                    break;
                else if (inRow && !line.trimmed().isEmpty())
                    row.append(line.trimmed());
            }
            const int p1 = villageTally.value(QStringLiteral("P1")),
                      p2 = villageTally.value(QStringLiteral("P2"));
            ASSERT_EQ(villageTally.keys(), (QStringList{"P1", "P2"}));
            EXPECT_EQ(row, (QStringList{QString::number(p1), QString::number(p2), QString::number(p1 + p2),
                                        QString::number(p1 + p2)}));
            tz::test::saveFirstPage(tally, shots() + QStringLiteral("/estadillo-cra.png"));
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/listados-cra-ventana.png")));
            window.RzBitBtn1->click();
        });
}
