#pragma once

#include "platform/report/reportdocument.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TDMDatosPersonales;

namespace tz::students {

// Every student listing of the listings window, named by its tab and option.
enum class Listing {
    // "TODO EL ALUMNADO"
    Alphabetical,       // "Listado por orden alfabético."
    ByCourseAndGroup,   // "Listado ordenado por curso y grupo"
    GuardiansAddresses, // "Listado con tutores legales y direccion"
    GuardiansEmails,    // "Listado con tutores legales y correo electrónico"
    Foreign,            // "Alumnado extranjero"
    YoungerSiblings,    // "Listado de hermanos menores"
    EldestSibling,      // "Listado de hermanos mayor"
    // "POR CURSOS" (the ticked courses)
    CourseNames,
    CourseNamesEmail,
    CourseAddresses,
    CourseAddressesGuardians,
    // "POR CURSO y GRUPO" (one course and group)
    CourseGroupNames,
    CourseGroupNamesEmail,
    CourseGroupAddresses,
    CourseGroupAddressesGuardians,
    // "POR GRUPOS" (the ticked groups)
    GroupNames,
    GroupNamesEmail,
    GroupAddresses,
    GroupAddressesCourse,
    GroupAddressesGuardians,
    GroupGuardiansEmails,
    GroupServices,
    GroupPhotos,
    // "Por selección (máscara)"
    Mask,
    // "C.R.A."
    RuralUnits, // "Listado por localidad."
    RuralTally, // "Alumando matriculado en cada unidad escolar y curso que realizan"
};

// The order of the mask listing ("Ordenación del listado").
enum class MaskOrder {
    NameCourseGroup,
    NameGroupCourse,
    CourseNameGroup,
    CourseGroupName,
    GroupNameCourse,
    GroupCourseName
};

// What the user chose for a listing.
struct ListingRequest {
    Listing listing = Listing::Alphabetical;
    QStringList courses; // ticked courses
    QStringList groups;  // ticked groups
    QString course;      // the chosen course and group of "POR CURSO y GRUPO"
    QString group;
    // The mask listing: a letter at a position (1 to 10), or else one whole mask.
    QString mask;
    int position = 0;
    QString letter;
    MaskOrder order = MaskOrder::NameCourseGroup;
    QString header; // "Texto del encabezado del listado"
};

// The listings of the students of the teacher's groups in a school year. Each listing reads the
// enrolments of the year (`historia`) joined with the current students (`alumnos`) and, where it
// says so, the former students (`halumnos`); its rows are those the template prints, in the order
// it prints them. Every value the user or the scope gives reaches the statements bound.
class StudentListings {
public:
    using Row = QVariantMap;
    using Rows = QList<Row>;

    // `groups`: the teacher's groups (their scope); `personal` gives the groups' tutors (none: empty).
    StudentListings(QSqlDatabase db, QString anno, QStringList groups,
                    const TDMDatosPersonales* personal = nullptr);

    // The rows of a listing: for the list-type listings the working dataset's fields (`orden`,
    // `curso`, `grupo`, `alumno`, ... `control`), for the services `alu` and `servi1` to `servi5`, for
    // the photo cards `nombre`, `apellidos`, `tutor`, for the mask listing `alx`; the rural tally gives
    // the units (`rows`) and their groups (`details`). Blocks (one per ticked course or group, or per
    // unit) are numbered from 1 in `orden` and end with `control` "1".
    Rows rows(const ListingRequest& request) const;
    // The group rows of the rural tally (`idloca` links them to their unit).
    Rows tallyDetails() const;
    // The school's totals per course of the tally (`to3` ... `retot`): empty texts where not greater
    // than 0, `retot` always a number.
    QVariantMap tallyTotals() const;

    // The year's services, at most five: (key, name). Throws tz::Error with the user's message when
    // there are none or more than five.
    QList<std::pair<QString, QString>> services() const;

    // The pages of a listing: one document, or one per ticked group for the photo cards. Throws
    // tz::Error with the message for the user when it cannot be printed.
    QList<report::ReportDocument> prepare(const ListingRequest& request) const;

    // The template of a listing ("students/frxLisgeneral").
    static QString templateName(Listing listing);
    // The header of the sibling listings, else the typed one (mask).
    static QString header(const ListingRequest& request);
    // "Curso académico 2026/2027".
    QString paca() const;

    // The guardian mark rules: by group and by course and group "N" only for a stored "N"; by course
    // "N" for anything but "S" (a missing flag too).
    static QString markRuleN(const QVariant& stored);
    static QString markRuleS(const QVariant& stored);

private:
    Rows names(const QStringList& blocks, bool byGroup, const QString& course = {}) const;
    Rows addresses(const ListingRequest& request) const;
    Rows wholeSchool(Listing listing) const;
    Rows siblings(bool eldest) const;
    Rows mask(const ListingRequest& request) const;
    Rows ruralUnits() const;
    Rows tally(Rows* details, QVariantMap* totals) const;
    Rows servicesRows(const QStringList& groups) const;
    Rows photoCards(const QString& group) const;
    QString tutorOf(const QString& group) const;
    QList<std::pair<QString, QString>> ruralUnitsWithLetters(QList<QStringList>* letters) const;

    QSqlDatabase m_db;
    QString m_anno;
    QStringList m_groups;
    const TDMDatosPersonales* m_personal;
};

} // namespace tz::students
