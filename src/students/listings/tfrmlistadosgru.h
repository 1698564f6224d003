#pragma once

#include "data/runcontext.h"
#include "students/listings/studentlistings.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// "LISTADOS DE ALUMNOS": the lists of students of the teacher's groups in one of the last six
// school years, by course, by course and group, by group, of the whole school, by enrolment mask,
// by school unit of a rural grouped school, and of families with several children. It writes
// nothing; every listing opens in the report preview, from which it is printed or exported.
class TFrmListadosGRU : public QDialog {
    Q_OBJECT

public:
    explicit TFrmListadosGRU(const RunContext& context, QWidget* parent = nullptr);

    void FormShow();
    void CbAnnoChange(int index);
    void PglistasChange(int index);
    void RgcursoClick(int id);
    void btnborrarcuerpoClick();
    void masxxClick();
    void posleClick();
    void BtnImpritodosClick();
    void BtnImpricursoClick();
    void BtnImprocurgruClick();
    void BtnImprigrupoClick();
    void BtnImprimasClick();
    void BtnImpricraClick();

    // The teacher's groups of the chosen year, as the statements receive them.
    const QStringList& cadenaGrupos() const { return m_cadenaGrupos; }

    QLabel* lblDniProfesor = nullptr;
    QLabel* Lanno10 = nullptr;
    QLabel* Lanno = nullptr;
    QComboBox* CbAnno = nullptr;
    QTabWidget* Pglistas = nullptr;
    QButtonGroup* RGlistodos = nullptr;
    QPushButton* BtnImpritodos = nullptr;
    QListWidget* CLcursos = nullptr;
    QButtonGroup* RGliscurso = nullptr;
    QPushButton* BtnImpricurso = nullptr;
    QButtonGroup* Rgcurso = nullptr;
    QPushButton* btnborrarcuerpo = nullptr;
    QComboBox* CBG = nullptr;
    QButtonGroup* Rgliscursogrupo = nullptr;
    QPushButton* BtnImprocurgru = nullptr;
    QListWidget* clbgru = nullptr;
    QButtonGroup* RGlisgrupo = nullptr;
    QPushButton* BtnImprigrupo = nullptr;
    QListWidget* Qmasca = nullptr;
    QCheckBox* masxx = nullptr;
    QCheckBox* posle = nullptr;
    QGroupBox* unaMascara = nullptr;
    QLabel* mascaraElegida = nullptr;
    QGroupBox* unaPosicion = nullptr;
    QComboBox* cbp = nullptr;
    QLineEdit* letra = nullptr;
    QLineEdit* enca = nullptr;
    QButtonGroup* Rgordenalis = nullptr;
    QPushButton* BtnImprimas = nullptr;
    QButtonGroup* RGliscra = nullptr;
    QPushButton* BtnImpricra = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QLabel* Lavisoz = nullptr;

    static constexpr int kTabCra = 5;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cargaGrupoTutor();
    void cargaCursos();
    void cargaGrupos(bool recalculaCursos);
    void Limpieza();
    // `what`: the listing as the user chose it, for the preview's caption and the export's file name.
    void imprime(const tz::students::ListingRequest& request, const QString& what);
    tz::students::StudentListings listings() const;
    QStringList ticked(const QListWidget* list) const;

    RunContext m_context;
    QStringList m_cadenaGrupos;
    bool m_shown = false;
};
