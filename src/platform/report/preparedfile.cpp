/*
 * Turns a prepared ReportDocument into bytes and back. preparedBytes writes an uncompressed
 * eight-byte header (magic and version), then a QDataStream payload packed by qCompress: title and
 * problems, the font table, the images as PNG, each page with its items, bands and number, and the
 * outline. documentFromPrepared checks the header, unpacks the payload with libdeflate into
 * exactly its declared size, and rebuilds the document through Reader in the same order. Every
 * count, index and enum value read is checked, so a damaged or foreign file ends in a ReportError
 * naming it rather than in a bad document.
 */
#include "preparedfile.h"

#include "platform/report/reportdocument.h"
#include "platform/report/reporterror.h"
#include "platform/sys/files.h"
#include "platform/zip/zip.h"

#include <libdeflate.h>
#include <memory>
#include <new>
#include <optional>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QtEndian>

namespace tz::report {

namespace {

constexpr quint32 kMagic = 0x545A5052; // "TZPR"
// Version 2 adds each page's number, header and footer, and the page number marks of texts.
constexpr quint32 kVersion = 2;
// Files from version 1 up to kVersion are read; in version 1 files, each text's numbering and each
// page's header, footer and number are absent and keep their defaults.
constexpr quint32 kOldestVersion = 1;
// Writer and Reader both pin the stream format, so doubles, strings and colours keep the same
// encoding whichever Qt version runs the program.
constexpr auto kStreamVersion = QDataStream::Qt_6_4;

// These numbers are stored in the file, so they must not change; nothing uses 0, so a zero tag
// falls to the reader's default case and is refused.
enum class Tag : quint8 { Text = 1, Line, Rect, Check, Image };

void write(QDataStream& out, const Stroke& s) {
    out << s.width << quint8(s.style) << s.color;
}

void write(QDataStream& out, const Frame& f) {
    out << f.left << f.top << f.right << f.bottom;
    write(out, f.stroke);
}

void write(QDataStream& out, const PageBand& band) {
    out << quint32(band.first) << quint32(band.count) << band.top << band.bottom;
}

// Reads what `write` wrote, checking every count and index against what the file can hold.
class Reader {
public:
    Reader(const QByteArray& data, QString file) : m_in(data), m_size(data.size()), m_file(std::move(file)) {
        m_in.setVersion(kStreamVersion);
    }

    // Each read checks the stream status, so a truncated payload stops at the first short field
    // instead of yielding zero values.
    template <typename T> T read() {
        T value{};
        m_in >> value;
        check();
        return value;
    }

    // A count of things that each take at least one byte.
    qsizetype count() {
        const quint32 n = read<quint32>();
        // A count larger than the payload's byte size cannot be real: with 100 bytes of payload, a
        // count of 1000 is refused before anything is reserved or looped over.
        if (n > quint32(m_size))
            damaged();
        return qsizetype(n);
    }

    Stroke stroke() {
        Stroke s;
        s.width = read<double>();
        s.style = style(read<quint8>());
        s.color = read<QColor>();
        return s;
    }

    Frame frame() {
        Frame f;
        f.left = read<bool>();
        f.top = read<bool>();
        f.right = read<bool>();
        f.bottom = read<bool>();
        f.stroke = stroke();
        return f;
    }

    // A page header or footer among the page's `items`.
    PageBand pageBand(qsizetype items) {
        PageBand band;
        band.first = read<quint32>();
        band.count = read<quint32>();
        band.top = read<double>();
        band.bottom = read<double>();
        // Written so it cannot overflow: with 5 items, first 3 and count 3 fails because 3 exceeds
        // 5 - 3 = 2, while first 5 and count 0 is an empty band and passes.
        if (band.first > size_t(items) || band.count > size_t(items) - band.first)
            damaged();
        return band;
    }

    int font(int fonts) { return index(fonts); }
    int image(int images) { return index(images); }

    void check() const {
        if (m_in.status() != QDataStream::Ok)
            damaged();
    }

    [[noreturn]] void damaged() const {
        throw ReportError(QStringLiteral("El fichero %1 está dañado: no se puede abrir el informe.")
                              .arg(QDir::toNativeSeparators(m_file)));
    }

private:
    // Read as signed, so a negative index is refused along with one past the table's end.
    int index(int size) {
        const qint32 i = read<qint32>();
        if (i < 0 || i >= size)
            damaged();
        return i;
    }

    LineStyle style(quint8 value) const {
        // Values above LineStyle::Dot are refused before the cast.
        if (value > quint8(LineStyle::Dot))
            damaged();
        return LineStyle(value);
    }

    QDataStream m_in;
    qsizetype m_size;
    QString m_file;
};

// What qCompress() wrote: the size it packed (four bytes, big-endian) and a zlib stream. Unpacked into
// exactly that size, which may be no more than any archive member's: a file that declares more is
// refused before memory is taken for it, and one whose stream unpacks to more or less than it declares
// as soon as it does.
std::optional<QByteArray> unpacked(QByteArrayView packed) {
    if (packed.size() < 4)
        return std::nullopt;
    // The first four bytes are qCompress's big-endian size prefix, so fewer than four bytes cannot
    // hold a payload.
    const quint32 size = qFromBigEndian<quint32>(packed.data());
    if (qint64(size) > zip::kMaxUnpackedSize)
        return std::nullopt;
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!inflater)
        throw std::bad_alloc();
    // Left uninitialized because the payload is returned only when the inflater has written all
    // `size` bytes.
    QByteArray payload(qsizetype(size), Qt::Uninitialized);
    size_t written = 0;
    // The output capacity is exactly `size`: a stream that would unpack to more fails inside
    // libdeflate, and one that unpacks to less leaves `written` short; both are refused.
    if (libdeflate_zlib_decompress(inflater.get(), packed.data() + 4, size_t(packed.size() - 4),
                                   payload.data(), size, &written) != LIBDEFLATE_SUCCESS ||
        written != size)
        return std::nullopt;
    return payload;
}

} // namespace

QString preparedFileFilter() {
    return QStringLiteral("Informe preparado de Tizanova (*.tzp)");
}

QString preparedFileSuffix() {
    return QStringLiteral("tzp");
}

QByteArray preparedBytes(const ReportDocument& document) {
    QByteArray payload;
    {
        // The stream lives in this scope so it is gone before `payload` is compressed.
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << document.title << document.problems;
        out << quint32(document.fonts().size());
        for (const FontStyle& f : document.fonts())
            out << f.family << f.size << f.bold << f.italic << f.underline;
        // Every image is stored as PNG; on reading, each must decode and land at the same index so
        // that ImageItem indices still point at it.
        QList<QByteArray> pictures;
        for (int i = 0; i < document.imageCount(); ++i) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            document.image(i).save(&buffer, "PNG");
            pictures.append(png);
        }
        out << quint32(pictures.size());
        for (const QByteArray& png : pictures)
            out << png;
        out << quint32(document.pages().size());
        for (const LaidOutPage& page : document.pages()) {
            out << page.width << page.height << quint32(page.items.size());
            for (const PageItem& item : page.items) {
                std::visit(
                    [&](const auto& it) {
                        using T = std::decay_t<decltype(it)>;
                        if constexpr (std::is_same_v<T, TextItem>) {
                            // The field order must match the Tag::Text case of
                            // documentFromPrepared; the number is written even when absent, as
                            // 0.0, so the reader always reads both fields.
                            out << quint8(Tag::Text) << it.box << qint32(it.font) << it.color
                                << quint8(it.align) << it.text << it.number.has_value()
                                << it.number.value_or(0.0) << it.numbering << quint32(it.lines.size());
                            for (const TextLine& line : it.lines)
                                out << line.text << line.x << line.baseline << line.width;
                        } else if constexpr (std::is_same_v<T, LineItem>) {
                            out << quint8(Tag::Line) << it.from << it.to;
                            write(out, it.stroke);
                        } else if constexpr (std::is_same_v<T, RectItem>) {
                            out << quint8(Tag::Rect) << it.box << it.fill;
                            write(out, it.frame);
                        } else if constexpr (std::is_same_v<T, CheckItem>) {
                            out << quint8(Tag::Check) << it.box << it.checked;
                            write(out, it.stroke);
                        } else {
                            out << quint8(Tag::Image) << it.box << qint32(it.image);
                        }
                    },
                    item);
            }
            // Written after the items because the reader checks each band against the page's item
            // count.
            write(out, page.header);
            write(out, page.footer);
            out << qint32(page.number);
        }
        out << quint32(document.outline().size());
        for (const OutlineEntry& e : document.outline())
            out << e.text << qint32(e.page) << e.y << qint32(e.level);
    }
    // The magic and version stay outside the compressed part, so a foreign or newer file is
    // recognised before anything is unpacked; they take the eight bytes that documentFromPrepared
    // slices off.
    QByteArray bytes;
    QDataStream header(&bytes, QIODevice::WriteOnly);
    header << kMagic << kVersion;
    return bytes + qCompress(payload, 6);
}

ReportDocument documentFromPrepared(const QByteArray& bytes, const QString& file) {
    const QString name = QDir::toNativeSeparators(file);
    QDataStream header(bytes);
    quint32 magic = 0, version = 0;
    header >> magic >> version;
    // An Ok status means both words were read, so `bytes` has at least eight bytes and the
    // sliced(8) below is in range.
    if (header.status() != QDataStream::Ok || magic != kMagic)
        throw ReportError(QStringLiteral("El fichero %1 no es un informe preparado de Tizanova.").arg(name));
    if (version < kOldestVersion || version > kVersion)
        throw ReportError(
            QStringLiteral("El fichero %1 es de otra versión del programa y no se puede abrir.").arg(name));
    const std::optional<QByteArray> payload = unpacked(QByteArrayView(bytes).sliced(8));
    // The Reader is made even without a payload because damaged() builds the error naming the
    // file; an empty payload is refused too.
    Reader in(payload.value_or(QByteArray()), file);
    if (!payload || payload->isEmpty())
        in.damaged();
    ReportDocument document;
    document.title = in.read<QString>();
    document.problems = in.read<QStringList>();
    const qsizetype fonts = in.count();
    for (qsizetype i = 0; i < fonts; ++i) {
        FontStyle f;
        f.family = in.read<QString>();
        f.size = in.read<double>();
        f.bold = in.read<bool>();
        f.italic = in.read<bool>();
        f.underline = in.read<bool>();
        // fontIndex returns the existing index for a font already added, so a repeated font, which
        // would break TextItem indices taken by position, is refused.
        if (document.fontIndex(f) != int(i))
            in.damaged();
    }
    const qsizetype images = in.count();
    for (qsizetype i = 0; i < images; ++i) {
        const QImage image = QImage::fromData(in.read<QByteArray>(), "PNG");
        if (image.isNull())
            in.damaged();
        // Each image must take the next index, so that ImageItem indices read below point at the
        // pictures in file order.
        if (document.addImage(image) != int(i))
            in.damaged();
    }
    const qsizetype pages = in.count();
    for (qsizetype p = 0; p < pages; ++p) {
        LaidOutPage page;
        page.width = in.read<double>();
        page.height = in.read<double>();
        const qsizetype items = in.count();
        // Safe to reserve: count() has already capped `items` at the payload's size.
        page.items.reserve(size_t(items));
        for (qsizetype i = 0; i < items; ++i) {
            // Any tag outside the enum, including 0, reaches the default case and is refused.
            switch (Tag(in.read<quint8>())) {
            case Tag::Text: {
                TextItem t;
                t.box = in.read<QRectF>();
                t.font = in.font(int(fonts));
                t.color = in.read<QColor>();
                const quint8 align = in.read<quint8>();
                if (align > quint8(HAlign::Right))
                    in.damaged();
                t.align = HAlign(align);
                t.text = in.read<QString>();
                // Both fields are always present; the number counts only when the flag is set.
                const bool hasNumber = in.read<bool>();
                const double number = in.read<double>();
                if (hasNumber)
                    t.number = number;
                // Only version 2 files store the numbering text.
                if (version >= 2)
                    t.numbering = in.read<QString>();
                const qsizetype lines = in.count();
                for (qsizetype l = 0; l < lines; ++l) {
                    TextLine line;
                    line.text = in.read<QString>();
                    line.x = in.read<double>();
                    line.baseline = in.read<double>();
                    line.width = in.read<double>();
                    t.lines.append(std::move(line));
                }
                page.items.emplace_back(std::move(t));
                break;
            }
            case Tag::Line: {
                LineItem l;
                l.from = in.read<QPointF>();
                l.to = in.read<QPointF>();
                l.stroke = in.stroke();
                page.items.emplace_back(l);
                break;
            }
            case Tag::Rect: {
                RectItem r;
                r.box = in.read<QRectF>();
                r.fill = in.read<QColor>();
                r.frame = in.frame();
                page.items.emplace_back(r);
                break;
            }
            case Tag::Check: {
                CheckItem c;
                c.box = in.read<QRectF>();
                c.checked = in.read<bool>();
                c.stroke = in.stroke();
                page.items.emplace_back(c);
                break;
            }
            case Tag::Image: {
                ImageItem image;
                image.box = in.read<QRectF>();
                image.image = in.image(int(images));
                page.items.emplace_back(image);
                break;
            }
            default:
                in.damaged();
            }
        }
        // Version 1 pages keep the header, footer and number of a default LaidOutPage.
        if (version >= 2) {
            page.header = in.pageBand(items);
            page.footer = in.pageBand(items);
            page.number = in.read<qint32>();
        }
        document.pages().push_back(std::move(page));
    }
    const qsizetype entries = in.count();
    for (qsizetype i = 0; i < entries; ++i) {
        OutlineEntry e;
        e.text = in.read<QString>();
        e.page = in.read<qint32>();
        e.y = in.read<double>();
        e.level = in.read<qint32>();
        // An outline entry must point at one of the pages just read and have a non-negative level.
        if (e.page < 0 || e.page >= int(pages) || e.level < 0)
            in.damaged();
        document.outline().push_back(std::move(e));
    }
    return document;
}

void savePrepared(const ReportDocument& document, const QString& path) {
    sys::writeFileAtomically(path, preparedBytes(document));
}

ReportDocument loadPrepared(const QString& path) {
    return documentFromPrepared(sys::readFile(path), path);
}

} // namespace tz::report
