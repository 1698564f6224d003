#pragma once

#include "data/runcontext.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tz::exchange {
class ServerConnection;
}

// The year-6 report files of the school-wide report file: a group's students go out in a fresh
// group file ("Generar archivo (EXPORTAR)"), and a group's file, chosen on disk or fetched from the
// school's server folder, comes into the school-wide file ("IMPORTAR DATOS").
class TFrmLomceinfotapa6 : public QDialog {
    Q_OBJECT

public:
    explicit TFrmLomceinfotapa6(const RunContext& context, QWidget* parent = nullptr);

    // The group of the grid's current row; empty when none is listed.
    QString grupo() const;
    bool selectGroup(const QString& grupo);
    const QString& carpetaExportacion() const { return m_exportFolder; }
    const QString& archivoTodos() const { return m_schoolWide; }

    void FormShow();
    void BtnExportarClick();
    void BtnImportarFicheroClick();
    void BtnImportarFtpClick();

    QLabel* Lanno175 = nullptr;
    QLabel* Lcargando = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    QProgressBar* Progreso = nullptr;
    QPushButton* BtnExportar = nullptr;
    QPushButton* BtnImportarFichero = nullptr;
    QPushButton* BtnImportarFtp = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Imports the file and tells how it went.
    void importa(const QString& file);

    RunContext m_context;
    tz::exchange::ServerConnection* m_connection = nullptr;
    QString m_exportFolder;
    QString m_schoolWide;
    bool m_shown = false;
};
