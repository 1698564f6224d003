/*
 * Collects named parts in memory and zips them with libzip into an archive held in a memory
 * buffer, then copies that buffer out as one QByteArray. add() only appends to m_parts. bytes()
 * builds a fresh archive on each call and leaves m_parts as it was, so it can be called more than
 * once. Every libzip failure becomes a ReportError that names `forFile`.
 */
#include "zippackage.h"

#include "platform/report/reporterror.h"
#include "platform/zip/zip.h"

#include <QDir>
#include <zip.h>

namespace tz::report {

namespace {

[[noreturn]] void fail(const QString& file, const QString& reason) {
    throw ReportError(QStringLiteral("No se puede escribir el fichero %1: %2.")
                          .arg(QDir::toNativeSeparators(file), reason));
}

QString reasonOf(zip_error_t* error) {
    return zip::errorText(zip_error_code_zip(error), zip_error_code_system(error));
}

} // namespace

void ZipPackage::add(const QString& name, QByteArray data) {
    m_parts.append({name, std::move(data)});
}

QByteArray ZipPackage::bytes(const QString& forFile) const {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        fail(forFile, reasonOf(&error));
    // ZIP_TRUNCATE starts from an empty archive. When opening fails, the source was not taken
    // over, so it is freed here.
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(target);
        fail(forFile, reasonOf(&error));
    }
    // zip_close frees the archive's source. This extra reference keeps the in-memory buffer
    // readable after the close.
    zip_source_keep(target);
    for (const auto& [name, data] : m_parts) {
        // The buffers belong to m_parts, which outlives zip_close below.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        // When zip_file_add fails, the source still belongs to the caller, so it is freed before
        // the archive is discarded.
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            const QString reason = reasonOf(zip_get_error(archive));
            zip_discard(archive);
            zip_source_free(target);
            fail(forFile, reason);
        }
    }
    if (zip_close(archive) < 0) {
        const QString reason = reasonOf(zip_get_error(archive));
        zip_discard(archive);
        zip_source_free(target);
        fail(forFile, reason);
    }
    QByteArray out;
    zip_stat_t stat;
    // After the close, the buffer holds the finished archive. It is opened as a source and read in
    // a single call of stat.size bytes.
    if (zip_source_stat(target, &stat) < 0 || zip_source_open(target) < 0) {
        zip_source_free(target);
        fail(forFile, QStringLiteral("no se puede leer el archivo comprimido en memoria"));
    }
    out.resize(qsizetype(stat.size));
    const zip_int64_t read = zip_source_read(target, out.data(), stat.size);
    zip_source_close(target);
    zip_source_free(target);
    // A short read leaves the copy incomplete. The source has already been freed by this point, so
    // only the error is left to raise.
    if (read != zip_int64_t(stat.size))
        fail(forFile, QStringLiteral("no se puede leer el archivo comprimido en memoria"));
    return out;
}

} // namespace tz::report
