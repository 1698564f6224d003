#pragma once

#include "platform/report/fontstyle.h"
#include "platform/report/textexpression.h"

#include <memory>
#include <QColor>
#include <QString>
#include <vector>

namespace tz::report {

// The parsed form of a template file (reports/README.md describes the XML). Plain data that the
// parser fills and the layout reads; lengths are millimetres, font sizes points.

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
enum class LineStyle { Solid, Dash, Dot };

struct Stroke {
    double width = 0.2;
    LineStyle style = LineStyle::Solid;
    QColor color = Qt::black;
};

// Which sides of a text box get a line.
struct Frame {
    bool left = false, top = false, right = false, bottom = false;
    Stroke stroke;
    bool any() const { return left || top || right || bottom; }
};

enum class ObjectKind { Text, Line, Rect, CheckBox, Image };

// How a text box's height follows its content: not at all, to fit the text (the band grows and
// the objects below move down), or to the band's final height (cells of one table row).
enum class Stretch { None, ToText, ToBand };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;                      // lower case; empty when unnamed
    int line = 0;                      // in the template file, for messages
    double x = 0, y = 0, w = 0, h = 0; // a line goes from (x, y) to (x + w, y + h)
    bool visible = true;

    // text
    TextExpression text;
    FontStyle font;
    QColor color = Qt::black;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    Stretch stretch = Stretch::None;
    double padX = 0.5, padY = 0.3;
    Frame frame;
    QColor fill; // invalid: no fill

    // line, rect and check box outline
    Stroke stroke;

    // check box
    TextExpression checked; // true when it yields "1", "true", "s", "si", "sí", "x" or a true value

    // image: a file (relative to the template's folder), a Qt resource or a dataset field
    QString imageFile;
    QString imageResource;
    QString imageDataset, imageColumn; // lower case
    bool keepAspect = true;
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    PageFooter,
    Summary,
    Static, // a body band printed once
    Data,
    DataHeader,
    DataFooter,
    GroupHeader,
    GroupFooter,
    Child
};

// One condition of a detail band: its row's `column` equals `masterColumn` of the current row of
// the enclosing band over `masterDataset`.
struct FilterTerm {
    QString column;
    QString masterDataset;
    QString masterColumn;
};

struct Band;

struct Group {
    TextExpression expression;
    bool startNewPage = false;
    std::unique_ptr<Band> header;
    std::unique_ptr<Band> footer;
};

struct Band {
    BandKind kind = BandKind::Static;
    QString name; // lower case
    int line = 0;
    double height = 0;
    bool visible = true;
    QString onBeforePrint;  // event name, lower case
    TextExpression outline; // the entry the band adds to the document's outline; empty: none
    std::vector<ReportObject> objects;
    std::unique_ptr<Band> child; // printed right after this band

    // Data bands
    QString dataset; // lower case
    std::vector<FilterTerm> filter;
    bool startNewPage = false;     // a new page before every row but the first on a page
    bool resetPageNumbers = false; // every row starts its own page numbering
    int columns = 1;               // rows side by side
    double columnWidth = 0;        // 0: the body width divided by the columns
    std::unique_ptr<Band> header;  // before the first row
    bool repeatHeader = false;     // and again at the top of every following page
    std::unique_ptr<Band> footer;  // after the last row
    std::vector<Group> groups;     // outermost first
    std::vector<Band> details;     // nested data bands, in order
};

struct TemplatePage {
    QString name; // lower case
    int line = 0;
    double width = 210, height = 297;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool visible = true;
    std::unique_ptr<Band> reportTitle, pageHeader, columnHeader, pageFooter, summary;
    std::vector<Band> body; // Static and Data bands, in order

    double bodyWidth() const { return width - marginLeft - marginRight; }
};

struct ReportTemplate {
    QString name;
    QString filePath;
    QString onBegin; // event name, lower case
    int line = 0;    // of the <report> element, for messages
    FontStyle defaultFont;
    // Variables the template declares itself, with their starting values (lower-case names); the
    // window's values and the handlers' settings take precedence.
    std::vector<std::pair<QString, QString>> variables;
    std::vector<TemplatePage> pages;
};

} // namespace tz::report
