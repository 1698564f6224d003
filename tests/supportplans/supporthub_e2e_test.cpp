// Two teachers complete one primary group's support plans in turn, each from the main window's
// "Alumnado > Apoyos y refuerzos > PLANES LOMLOE" on their own computer, against the loopback SFTP
// server serving the demo school and its plan file of the tutor's group.
#include "demo-school/demoschool.h"
#include "platform/db/zippeddatabase.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/sessionend.h"
#include "shell/program.h"
#include "shell/tinicial.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"
#include "supportplans/editor/tfrmplaneslomloe.h"
#include "supportplans/editor/typedareaslots.h"
#include "supportplans/plandatabase.h"
#include "supportplans/tfrmapoyos.h"

#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using tz::supportplans::Inscripcion;
using tz::supportplans::PlanDatabase;
using tz::test::sftpServer;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

QStringList column(const QStandardItemModel* model, int column) {
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->item(row, column)->text());
    return texts;
}

class SupportHubEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        useSchool(school());
        ASSERT_TRUE(serveDemoExchangeFile(planFile()));
    }

    QString group() const { return school().summary().tutorGroup; }
    QString planFile() const { return QStringLiteral("PLAN_") + group() + QStringLiteral(".ABS"); }

    void asTeacher(const QString& computer, const QString& dni,
                   const std::function<void(TFrmapoyos&)>& work) {
        fromMainWindow<TFrmapoyos>(computer, dni, QStringLiteral("PLANESLOMLOE1"), work);
    }

    // Chooses the group, which fetches its plan file and fills the lists.
    void choose(TFrmapoyos& window) const {
        const int index = window.CBgrupos->findText(group());
        ASSERT_GE(index, 0) << window.Memo1->toPlainText().toStdString();
        window.CBgrupos->setCurrentIndex(index);
        EXPECT_FALSE(window.CBgrupos->isEnabled()) << "one group per opening";
        EXPECT_TRUE(
            window.Memo1->toPlainText().contains(QStringLiteral("Descarga correcta del archivo de planes.")))
            << window.Memo1->toPlainText().toStdString();
    }

    // The plan type by its row in the plan list (0 "102", 1 "103", 2 "104").
    static void type(TFrmapoyos& window, int row) {
        window.DBPlan->setCurrentIndex(window.planes()->index(row, 0));
        EXPECT_EQ(window.lblplan->text(), window.planes()->item(row, 0)->text().toUpper());
    }

    // The server's copy of the group's file, unpacked.
    void onServer(const std::function<void(const PlanDatabase&)>& check) const {
        QTemporaryDir scratch;
        const QString database = scratch.filePath(QStringLiteral("copia.sqlite"));
        tz::sys::copyFileAtomically(serverExchangeFile(planFile()), database);
        PlanDatabase db;
        db.abre(database, PlanDatabase::Modo::SoloLectura);
        check(db);
    }
};

} // namespace

TEST_F(SupportHubEndToEnd, TwoTeachersEnrolAndWithdrawInTurnAndTheServerFileKeepsBoth) {
    const tz::demo::Summary& demo = school().summary();
    QString enrolled, withdrawn;

    // "El alumno tiene un plan cumplimentado ... ¿Seguro que quiere darle de baja?": "Cancelar", then
    // "Aceptar".
    avisos.questionAnswers = {false, true};
    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmapoyos& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("PLANES LOMLOE"));
        EXPECT_TRUE(window.lblprofesor->text().startsWith(QStringLiteral("Tutor autorizado: ")));
        choose(window);
        EXPECT_EQ(column(window.planes(), 1), (QStringList{"102", "103", "104"}));
        EXPECT_EQ(window.lanno105->text(), demo.schoolYear);

        type(window, 0);
        ASSERT_EQ(window.participantes()->rowCount(), 1) << "the demo's reinforcement plan";
        const int students = window.noParticipantes()->rowCount();
        ASSERT_GT(students, 2);
        // A wheel turn towards the user moves the list one row down.
        window.DBGrid4->setCurrentIndex(window.noParticipantes()->index(0, 1));
        QWheelEvent wheel(QPointF(5, 5), window.DBGrid4->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.DBGrid4->viewport(), &wheel);
        EXPECT_EQ(window.DBGrid4->currentIndex().row(), 1);

        enrolled = window.noParticipantes()->item(1, 4)->text();
        window.RzBitBtn1->click(); // "ALTA"
        EXPECT_EQ(window.participantes()->rowCount(), 2);
        EXPECT_EQ(window.noParticipantes()->rowCount(), students - 1);
        EXPECT_EQ(window.lblnumero->text(), enrolled);
        EXPECT_EQ(window.lbltipo->text(), QStringLiteral("102"));
        EXPECT_TRUE(window.btnsalir->isEnabled());

        // The new participant's plan, written in the editor, goes to the server with the enrolment.
        EXPECT_TRUE(tz::test::onNextModal<Tfrmplaneslomloe>(
            [&] { window.RzBitBtn3->click(); },
            [&](Tfrmplaneslomloe& editor) {
                EXPECT_EQ(editor.lblplan->text(), window.lblplan->text());
                QTest::keyClicks(editor.memos[0], QStringLiteral("Lectura guiada diaria"));
                QTest::mouseClick(editor.btngrabar, Qt::LeftButton);
                QTest::mouseClick(editor.RzBitBtn1, Qt::LeftButton);
            }));
        EXPECT_EQ(avisos.shown.last().text, QStringLiteral("Datos guardados correctamente"));
        avisos.shown.clear();

        type(window, 2);
        ASSERT_EQ(window.participantes()->rowCount(), 1) << "the demo's recovery plan";
        withdrawn = window.participantes()->item(0, 3)->text();
        window.DBGrid1->setCurrentIndex(window.participantes()->index(0, 0));
        window.RzBitBtn4->click(); // "BAJA", "Cancelar"
        const QString question = QStringLiteral("El alumno tiene un plan cumplimentado\n\n"
                                                "¿Seguro que quiere darle de baja?\"");
        EXPECT_EQ(avisos.questionsAsked, QStringList{question});
        EXPECT_EQ(avisos.questionButtons.value(0),
                  std::pair(QStringLiteral("Aceptar"), QStringLiteral("Cancelar")));
        EXPECT_EQ(column(window.participantes(), 3), QStringList{withdrawn}) << "Cancelar withdraws nobody";
        window.RzBitBtn4->click(); // "BAJA", "Aceptar"
        EXPECT_EQ(avisos.questionsAsked.size(), 2);
        EXPECT_EQ(window.participantes()->rowCount(), 0);
        EXPECT_TRUE(window.lblnumero->text().isEmpty());
        window.RzBitBtn3->click(); // nobody to open: nothing happens
        EXPECT_TRUE(avisos.shown.isEmpty());

        // Leaving with the changes unsent asks first; "NO" keeps the window.
        window.btncancelar->click();
        ASSERT_EQ(avisos.questionButtons.size(), 3);
        EXPECT_EQ(avisos.questionButtons.value(2), std::pair(QStringLiteral("SI"), QStringLiteral("NO")));
        EXPECT_TRUE(window.isVisible());

        window.btnsalir->click(); // "GUARDAR y SALIR"
        EXPECT_TRUE(
            window.Memo1->toPlainText().contains(QStringLiteral("Planes enviados correctamente al servidor")))
            << window.Memo1->toPlainText().toStdString();
    });
    const QString year = demo.schoolYear.left(4);
    onServer([&](const PlanDatabase& db) {
        EXPECT_TRUE(db.estaInscrito({year, enrolled, QStringLiteral("102")}));
        const std::optional<tz::supportplans::Plan> written = db.plan(year, enrolled, QStringLiteral("102"));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->textos[0], QStringLiteral("Lectura guiada diaria"));
        EXPECT_FALSE(db.estaInscrito({year, withdrawn, QStringLiteral("104")}));
        EXPECT_TRUE(db.plan(year, withdrawn, QStringLiteral("104"))) << "a withdrawal keeps the plan";
    });

    avisos.shown.clear();
    avisos.questionsAsked.clear();
    QString enrichment;
    asTeacher(QStringLiteral("especialista"), demo.specialistDni, [&](TFrmapoyos& window) {
        EXPECT_TRUE(window.lblprofesor->text().startsWith(QStringLiteral("Docente: ")));
        choose(window);
        type(window, 2);
        EXPECT_EQ(window.participantes()->rowCount(), 0) << "withdrawn by the tutor";
        type(window, 1);
        const int before = window.participantes()->rowCount();
        window.DBGrid4->setCurrentIndex(window.noParticipantes()->index(0, 1));
        enrichment = window.noParticipantes()->item(0, 4)->text();
        window.RzBitBtn1->click();
        EXPECT_EQ(window.participantes()->rowCount(), before + 1);
        window.btnsalir->click();
        EXPECT_TRUE(window.Memo1->toPlainText().contains(
            QStringLiteral("Este es el archivo más actual: No actualizamos y enviamos")));
    });
    onServer([&](const PlanDatabase& db) {
        EXPECT_TRUE(db.estaInscrito({year, enrolled, QStringLiteral("102")})) << "the tutor's enrolment";
        EXPECT_TRUE(db.estaInscrito({year, enrichment, QStringLiteral("103")}));
        EXPECT_FALSE(db.estaInscrito({year, withdrawn, QStringLiteral("104")})) << "still withdrawn";
    });

    // The tutor opens the group again and cancels: nothing changed, nothing asked.
    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmapoyos& window) {
        choose(window);
        type(window, 1);
        EXPECT_TRUE(column(window.participantes(), 3).contains(enrichment));
        // Last year's plans of a participant: the former group's file is looked for on the server;
        // the demo school has none.
        const QModelIndex cell = window.participantes()->index(0, 2);
        QTest::mouseClick(window.DBGrid1->viewport(), Qt::LeftButton, {},
                          window.DBGrid1->visualRect(cell).center());
        EXPECT_TRUE(window.Memo1->toPlainText().contains(
            QStringLiteral("No se encuentra el archivo de planes, no se descarga")))
            << window.Memo1->toPlainText().toStdString();
        QDir().mkpath(QStringLiteral(TZ_BINARY_DIR "/docs"));
        EXPECT_TRUE(window.grab().save(QStringLiteral(TZ_BINARY_DIR "/docs/tfrmapoyos.png")));
        EXPECT_FALSE(window.btnsalir->isEnabled());
        window.btncancelar->click();
    });
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
}

// A send that fails is reported as a failure and the work stays on the computer: the next opening
// keeps it and the next send carries it.
TEST_F(SupportHubEndToEnd, AFailedSendIsReportedAndTheWorkIsSentNextTime) {
    const tz::demo::Summary& demo = school().summary();
    QString enrolled;
    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmapoyos& window) {
        choose(window);
        type(window, 1);
        enrolled = window.noParticipantes()->item(0, 4)->text();
        window.RzBitBtn1->click();
        // The server's exchange folder refuses the upload.
        QFile::remove(serverExchangeFile(planFile()));
        QDir(serverExchangeFile(QString())).removeRecursively();
        QFile blocker(serverExchangeFile(QString()).chopped(1));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        window.btnsalir->click();
        EXPECT_TRUE(
            window.Memo1->toPlainText().contains(QStringLiteral("Error al enviar los planes al servidor")));
        EXPECT_TRUE(
            avisos.texts().join(u'\n').contains(QStringLiteral("Error al enviar los planes al servidor")));
        QFile::remove(serverExchangeFile(QString()).chopped(1));
        ASSERT_TRUE(serveDemoExchangeFile(planFile()));
    });
    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmapoyos& window) {
        choose(window);
        type(window, 1);
        EXPECT_TRUE(column(window.participantes(), 3).contains(enrolled)) << "kept, not overwritten";
        EXPECT_TRUE(window.btnsalir->isEnabled()) << "still to be sent";
        window.btnsalir->click();
    });
    onServer([&](const PlanDatabase& db) {
        EXPECT_TRUE(db.estaInscrito({demo.schoolYear.left(4), enrolled, QStringLiteral("103")}));
    });
}

// A damaged server copy never blocks sending for good: "GUARDAR y SALIR" says the server copy is
// damaged and asks; sending in its place keeps the damaged copy aside, as the server held it.
TEST_F(SupportHubEndToEnd, ADamagedServerCopyIsReplacedWhenTheTeacherChoosesAndKeptAside) {
    const tz::demo::Summary& demo = school().summary();
    QString enrolled;
    QString folder;
    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmapoyos& window) {
        choose(window);
        type(window, 1);
        enrolled = window.noParticipantes()->item(0, 4)->text();
        window.RzBitBtn1->click();
        QFile::remove(serverExchangeFile(planFile()));
        QFile damaged(serverExchangeFile(planFile()));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("copia rota");
        damaged.close();
        sftpServer().giveToAccount(serverExchangeFile(planFile()));
        avisos.questionAnswers = {true};
        window.btnsalir->click();
        ASSERT_EQ(avisos.questionsAsked.size(), 1);
        EXPECT_TRUE(avisos.questionsAsked.at(0).contains(QStringLiteral("dañado")))
            << avisos.questionsAsked.at(0).toStdString();
        EXPECT_TRUE(
            window.Memo1->toPlainText().contains(QStringLiteral("Planes enviados correctamente al servidor")))
            << window.Memo1->toPlainText().toStdString();
        EXPECT_TRUE(window.Memo1->toPlainText().contains(QStringLiteral("se ha guardado aparte en")))
            << window.Memo1->toPlainText().toStdString();
        folder = window.Memo1->toPlainText().section(QStringLiteral("aparte en: "), 1).section(u'\n', 0, 0);
    });
    EXPECT_EQ(tz::sys::readFile(folder), QByteArray("copia rota"));
    onServer([&](const PlanDatabase& db) {
        EXPECT_TRUE(db.estaInscrito({demo.schoolYear.left(4), enrolled, QStringLiteral("103")}));
    });
}

// A session's end with area plans typed in recovery plans: the editor opened from the hub keeps every
// slot typed in the group's file as unsent work, and nothing is sent. The next opening of the hub on
// that computer keeps that work over the server's copy, the editor shows it all again, and "GUARDAR y
// SALIR" sends it: the complete area plans, and the incomplete ones' text, are on the server.
TEST_F(SupportHubEndToEnd, ASessionEndKeepsEveryAreaPlanTypedAndTheNextSendCarriesIt) {
    using tz::test::SlotState;
    const tz::demo::Summary& demo = school().summary();
    const QByteArray served = tz::sys::readFile(serverExchangeFile(planFile()));
    QMap<QString, SlotState> typed; // by student

    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmapoyos& window) {
        const auto closed = qScopeGuard([&] { window.close(); }); // as the program closes it
        choose(window);
        type(window, 2);
        // One recovery plan per slot state: the demo's, and students enrolled for it.
        const int plans = int(tz::test::slotStates().size());
        while (window.participantes()->rowCount() < plans && window.noParticipantes()->rowCount() > 0) {
            window.DBGrid4->setCurrentIndex(window.noParticipantes()->index(0, 1));
            window.RzBitBtn1->click(); // "ALTA"
        }
        ASSERT_GE(window.participantes()->rowCount(), plans) << "students of the group";
        for (int row = 0; row < plans; ++row) {
            const SlotState& state = tz::test::slotStates().at(size_t(row));
            const QString numero = window.participantes()->item(row, 3)->text();
            window.DBGrid1->setCurrentIndex(window.participantes()->index(row, 0));
            ASSERT_EQ(window.lblnumero->text(), numero);
            EXPECT_TRUE(tz::test::onNextModal<Tfrmplaneslomloe>(
                [&] { window.RzBitBtn3->click(); },
                [&](Tfrmplaneslomloe& editor) {
                    typed[numero] =
                        tz::test::withTeachers(state, editor.teacherLists[0]->itemData(1).toString(),
                                               editor.teacherLists[0]->itemData(2).toString());
                    editor.memos[0]->clear();
                    QTest::keyClicks(editor.memos[0], QStringLiteral("Escrito antes de apagar"));
                    // What the plan held is written over.
                    for (size_t slot = 0; slot < editor.areaLists.size(); ++slot) {
                        editor.areaLists[slot]->setCurrentIndex(0);
                        editor.teacherLists[slot]->setCurrentIndex(0);
                        editor.areaTexts[slot]->clear();
                    }
                    tz::test::typeSlots(editor, typed[numero]);
                    // The session ends: the keeper runs, then the program closes the windows.
                    tz::ui::SessionEnd::keepNow();
                    editor.close();
                }));
        }
    });
    ASSERT_EQ(typed.size(), int(tz::test::slotStates().size()));
    EXPECT_EQ(tz::sys::readFile(serverExchangeFile(planFile())), served) << "a session's end sends nothing";
    EXPECT_TRUE(avisos.questionsAsked.isEmpty()) << avisos.questionsAsked.join(u'|').toStdString();

    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmapoyos& window) {
        choose(window);
        EXPECT_TRUE(window.Memo1->toPlainText().contains(QStringLiteral("cambios sin enviar")))
            << window.Memo1->toPlainText().toStdString();
        EXPECT_TRUE(window.btnsalir->isEnabled()) << "the kept work is to be sent";
        type(window, 2);
        for (int row = 0; row < window.participantes()->rowCount(); ++row) {
            const QString numero = window.participantes()->item(row, 3)->text();
            if (!typed.contains(numero))
                continue;
            SCOPED_TRACE(numero.toStdString());
            const SlotState& state = typed[numero];
            window.DBGrid1->setCurrentIndex(window.participantes()->index(row, 0));
            avisos.shown.clear();
            EXPECT_TRUE(tz::test::onNextModal<Tfrmplaneslomloe>(
                [&] { window.RzBitBtn3->click(); },
                [&](Tfrmplaneslomloe& editor) {
                    QCoreApplication::processEvents(); // what the editor tells once it stands
                    EXPECT_EQ(editor.memos[0]->toPlainText(), QStringLiteral("Escrito antes de apagar"));
                    for (int slot = 0; slot < tz::supportplans::editor::kAreaSlots; ++slot) {
                        const tz::supportplans::AreaPlan area = state.slots.value(slot);
                        EXPECT_EQ(editor.areaLists[size_t(slot)]->currentText(), area.materia);
                        EXPECT_EQ(editor.areaTexts[size_t(slot)]->toPlainText(), area.plan);
                        EXPECT_EQ(editor.dniLabels[size_t(slot)]->text(), area.profesor);
                        EXPECT_EQ(editor.PC1->tabText(slot).endsWith(QStringLiteral("(sin completar)")),
                                  state.incomplete.contains(slot + 1));
                    }
                    QTest::mouseClick(editor.RzBitBtn1, Qt::LeftButton); // nothing new: leaves at once
                }));
            EXPECT_EQ(avisos.shown.size(), state.incomplete.isEmpty() ? 0 : 1)
                << avisos.texts().join(u'|').toStdString();
        }
        EXPECT_TRUE(avisos.questionsAsked.isEmpty()) << avisos.questionsAsked.join(u'|').toStdString();
        window.btnsalir->click(); // "GUARDAR y SALIR"
        EXPECT_TRUE(
            window.Memo1->toPlainText().contains(QStringLiteral("Planes enviados correctamente al servidor")))
            << window.Memo1->toPlainText().toStdString();
    });
    onServer([&](const PlanDatabase& db) {
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(db.materias(demo.schoolYear.left(4), it.key()), it.value().slots);
            const std::optional<tz::supportplans::Plan> plan =
                db.plan(demo.schoolYear.left(4), it.key(), QStringLiteral("104"));
            ASSERT_TRUE(plan);
            EXPECT_EQ(plan->textos[0], QStringLiteral("Escrito antes de apagar"));
        }
    });
}
