/* The floor of the school data import: the least work any program does to move the same .dbf
 * files into an in-memory SQLite database. It reads each table whole, converts its Windows-1252
 * texts to UTF-8, deciphers the named fields with OpenSSL (Base64 of vector and AES-256-CBC
 * cipher text, with or without "ENC:") and inserts every live record through one prepared
 * statement per table inside one transaction per table. It checks nothing beyond what it needs not
 * to crash: the distance between it and the program is what the program's checks and structure cost.
 *
 * Usage: import_floor FOLDER KEY_HEX [TABLE.FIELD ...]
 * Prints the milliseconds of the second of two imports (the first warms the process) and the rows
 * inserted. */
#include <ctype.h>
#include <dirent.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

/* One column of a table: offset is the column's first byte within a record, counted from 1 because
   byte 0 of every record is the deletion flag; enciphered is set when "table.field" matches one of
   the command-line names, ignoring case. */
typedef struct {
    char name[33];
    char type;
    int length;
    int decimals;
    int offset;
    int enciphered;
} Field;

/* Replaces bytes 0x80 to 0x9F before encoding; every byte from 0xA0 up is taken as its own code
   point. */
static const unsigned short kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/* Writes at most three bytes per input byte and no terminator, so callers size out at three times
   n. Example: byte 0xE9 is below 0x800 and becomes 0xC3 0xA9. */
static size_t toUtf8(const unsigned char* in, size_t n, char* out) {
    char* o = out;
    for (size_t i = 0; i < n; ++i) {
        unsigned c = in[i];
        if (c >= 0x80 && c < 0xA0)
            c = kHigh[c - 0x80];
        if (c < 0x80) {
            *o++ = (char)c;
        } else if (c < 0x800) {
            *o++ = (char)(0xC0 | (c >> 6));
            *o++ = (char)(0x80 | (c & 0x3F));
        } else {
            *o++ = (char)(0xE0 | (c >> 12));
            *o++ = (char)(0x80 | ((c >> 6) & 0x3F));
            *o++ = (char)(0x80 | (c & 0x3F));
        }
    }
    return (size_t)(o - out);
}

/* Returns a malloc'd buffer that the caller frees, with its size through size, or NULL when the
   file cannot be opened or is read short. */
static unsigned char* readWhole(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc((size_t)*size + 1);
    if (fread(data, 1, (size_t)*size, f) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

/* Holds AES-256-CBC and the key, both set once in main; decipher supplies only each value's
   vector. */
static EVP_CIPHER_CTX* g_cipher;
static unsigned char g_key[32];

/* Deciphers an enciphered value into out (UTF-8); returns its length, or -1 when it is not one. */
static int decipher(const unsigned char* text, size_t n, unsigned char* out) {
    /* With "ENC:" any length goes on to the checks below; without it, 44 characters is the least
       accepted, the Base64 length of a 16-byte vector plus one 16-byte block. */
    if (n >= 4 && memcmp(text, "ENC:", 4) == 0) {
        text += 4;
        n -= 4;
    } else if (n < 44) {
        return -1;
    }
    unsigned char raw[512];
    /* raw holds 512 bytes, so at most 680 Base64 characters are taken. */
    if (n == 0 || n % 4 != 0 || n / 4 * 3 > sizeof raw)
        return -1;
    /* EVP_DecodeBlock counts padding as zero bytes, so one byte is taken off per trailing '='.
       Example: 44 characters ending in one '=' decode to 33 bytes, corrected to 32. */
    int decoded = EVP_DecodeBlock(raw, text, (int)n);
    if (decoded < 0)
        return -1;
    if (text[n - 1] == '=')
        --decoded;
    if (text[n - 2] == '=')
        --decoded;
    /* The first 16 bytes are the vector; what follows must be whole blocks. */
    if (decoded <= 16 || (decoded - 16) % 16 != 0)
        return -1;
    int written = 0, last = 0;
    /* NULL cipher and key keep those set in main; only the vector changes. A padding failure in
       the final step returns -1, and the caller then stores the text as it stands. */
    if (EVP_DecryptInit_ex2(g_cipher, NULL, NULL, raw, NULL) != 1 ||
        EVP_DecryptUpdate(g_cipher, out, &written, raw + 16, decoded - 16) != 1 ||
        EVP_DecryptFinal_ex(g_cipher, out + written, &last) != 1)
        return -1;
    return written + last;
}

/* Returns the rows inserted, or 0 when the .dbf cannot be read. The table name is the file name
   without its last four characters, lowercased. */
static long importTable(sqlite3* db, const char* folder, const char* file, int encipheredCount,
                        char** enciphered) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, file);
    long size = 0;
    unsigned char* dbf = readWhole(path, &size);
    if (!dbf)
        return 0;
    char table[256];
    snprintf(table, sizeof table, "%.*s", (int)(strlen(file) - 4), file);
    for (char* c = table; *c; ++c)
        *c = (char)tolower((unsigned char)*c);

    /* Low three bits equal to 4 select the larger layout: a 68-byte header and 48-byte descriptors
       with 32-byte names; otherwise 32 and 32 with 11-byte names. */
    const int level7 = (dbf[0] & 7) == 4;
    const int headerSize = level7 ? 68 : 32, descriptorSize = level7 ? 48 : 32, nameSize = level7 ? 32 : 11,
              typeAt = level7 ? 32 : 11, lengthAt = level7 ? 33 : 16;
    /* Little-endian header values; records start at headerLength and are recordLength bytes apart. */
    const uint32_t records = dbf[4] | dbf[5] << 8 | dbf[6] << 16 | (uint32_t)dbf[7] << 24;
    const int headerLength = dbf[8] | dbf[9] << 8, recordLength = dbf[10] | dbf[11] << 8;
    Field fields[256];
    int count = 0, offset = 1, memo = 0;
    /* Descriptors are read until the 0x0D terminator or 256 fields. */
    for (int at = headerSize; dbf[at] != 0x0D && count < 256; at += descriptorSize) {
        Field* f = &fields[count++];
        memset(f, 0, sizeof *f);
        /* The memset above leaves name[32] zero, so even a 32-byte name stays terminated. */
        memcpy(f->name, dbf + at, (size_t)nameSize);
        for (char* c = f->name; *c; ++c)
            *c = (char)tolower((unsigned char)*c);
        f->type = (char)dbf[at + typeAt];
        f->length = dbf[at + lengthAt];
        f->decimals = dbf[at + lengthAt + 1];
        f->offset = offset;
        offset += f->length;
        memo |= f->type == 'M';
        char qualified[sizeof table + sizeof f->name + 1];
        snprintf(qualified, sizeof qualified, "%.255s.%.32s", table, f->name);
        for (int e = 0; e < encipheredCount; ++e)
            f->enciphered |= strcasecmp(enciphered[e], qualified) == 0;
    }

    unsigned char* memoBytes = NULL;
    long memoSize = 0, blockSize = 512;
    /* The memo file shares the table's base name with .dbt; the block size stays 512 unless the
       header gives a nonzero 16-bit value at bytes 20 and 21 and the table is level 7 or has bit
       0x08 set. */
    if (memo) {
        snprintf(path, sizeof path, "%s/%.*s.dbt", folder, (int)(strlen(file) - 4), file);
        memoBytes = readWhole(path, &memoSize);
        if (memoBytes && (level7 || (dbf[0] & 0x08)) && (memoBytes[20] | memoBytes[21] << 8))
            blockSize = memoBytes[20] | memoBytes[21] << 8;
    }

    char sql[16384];
    int used = snprintf(sql, sizeof sql, "DROP TABLE IF EXISTS \"%s\"", table);
    sqlite3_exec(db, sql, NULL, NULL, NULL);
    used = snprintf(sql, sizeof sql, "CREATE TABLE \"%s\" (", table);
    /* N and F become INTEGER without decimals and REAL with them, L becomes INTEGER, every other
       type TEXT. */
    for (int f = 0; f < count; ++f) {
        const char* type = "TEXT";
        if (fields[f].type == 'N' || fields[f].type == 'F')
            type = fields[f].decimals == 0 ? "INTEGER" : "REAL";
        else if (fields[f].type == 'L')
            type = "INTEGER";
        used += snprintf(sql + used, sizeof sql - (size_t)used, "%s\"%s\" %s", f ? ", " : "", fields[f].name,
                         type);
    }
    snprintf(sql + used, sizeof sql - (size_t)used, ")");
    sqlite3_exec(db, sql, NULL, NULL, NULL);
    /* One placeholder per field, bound below by position f + 1. */
    used = snprintf(sql, sizeof sql, "INSERT INTO \"%s\" VALUES (", table);
    for (int f = 0; f < count; ++f)
        used += snprintf(sql + used, sizeof sql - (size_t)used, f ? ", ?" : "?");
    snprintf(sql + used, sizeof sql - (size_t)used, ")");
    sqlite3_stmt* insert = NULL;
    sqlite3_prepare_v2(db, sql, -1, &insert, NULL);
    /* All of the table's inserts share one transaction, committed after the last record. */
    sqlite3_exec(db, "BEGIN", NULL, NULL, NULL);

    /* Scratch for one record's texts, bound with SQLITE_STATIC: each field writes after the
       previous one, and the buffer is reused only after the step and reset. */
    char* texts = malloc((size_t)recordLength * 3 + 64);
    long inserted = 0;
    for (uint32_t r = 0; r < records; ++r) {
        const unsigned char* record = dbf + headerLength + (long)r * recordLength;
        /* Records flagged '*' are skipped and not counted. */
        if (record[0] == '*')
            continue;
        char* out = texts;
        for (int f = 0; f < count; ++f) {
            const Field* field = &fields[f];
            const unsigned char* data = record + field->offset;
            int n = field->length;
            /* Trailing blanks and NULs are trimmed before any conversion. */
            while (n > 0 && (data[n - 1] == ' ' || data[n - 1] == 0))
                --n;
            switch (field->type) {
            case 'C': {
                /* An enciphered field is deciphered straight into out; when that returns -1 the
                   raw bytes are converted instead. */
                int plain = field->enciphered ? decipher(data, (size_t)n, (unsigned char*)out) : -1;
                const size_t length = plain >= 0 ? (size_t)plain : toUtf8(data, (size_t)n, out);
                sqlite3_bind_text(insert, f + 1, out, (int)length, SQLITE_STATIC);
                out += length;
                break;
            }
            case 'N':
            case 'F': {
                /* Leading blanks are skipped and an all-blank value becomes NULL. "  42" with no
                   decimals binds 42; "3.50" binds 3.5. */
                int b = 0;
                while (b < n && data[b] == ' ')
                    ++b;
                if (b == n) {
                    sqlite3_bind_null(insert, f + 1);
                    break;
                }
                char number[64];
                snprintf(number, sizeof number, "%.*s", n - b, data + b);
                if (field->decimals == 0 && !strchr(number, '.'))
                    sqlite3_bind_int64(insert, f + 1, strtoll(number, NULL, 10));
                else
                    sqlite3_bind_double(insert, f + 1, strtod(number, NULL));
                break;
            }
            /* YYYYMMDD becomes YYYY-MM-DD, e.g. 20240620 gives 2024-06-20; fewer than 8 characters
               give NULL. */
            case 'D':
                if (n < 8) {
                    sqlite3_bind_null(insert, f + 1);
                    break;
                }
                memcpy(out, data, 4);
                out[4] = '-';
                memcpy(out + 5, data + 4, 2);
                out[7] = '-';
                memcpy(out + 8, data + 6, 2);
                sqlite3_bind_text(insert, f + 1, out, 10, SQLITE_STATIC);
                out += 10;
                break;
            case 'L':
                /* T, t, Y and y give 1; F, f, N and n give 0; anything else gives NULL. */
                if (data[0] == 'T' || data[0] == 't' || data[0] == 'Y' || data[0] == 'y')
                    sqlite3_bind_int(insert, f + 1, 1);
                else if (data[0] == 'F' || data[0] == 'f' || data[0] == 'N' || data[0] == 'n')
                    sqlite3_bind_int(insert, f + 1, 0);
                else
                    sqlite3_bind_null(insert, f + 1);
                break;
            case 'M': {
                /* The field holds a block number as text; block 0 or below, or one at or past the
                   end of the memo file, gives NULL. */
                long block = strtol((const char*)data, NULL, 10);
                if (!memoBytes || block <= 0 || block * blockSize >= memoSize) {
                    sqlite3_bind_null(insert, f + 1);
                    break;
                }
                const unsigned char* start = memoBytes + block * blockSize;
                long length;
                /* A block beginning FF FF 08 00 stores a length at bytes 4 to 7 that counts its
                   8-byte header; otherwise the text runs to the first 0x1A, or is empty without
                   one. */
                if (start[0] == 0xFF && start[1] == 0xFF && start[2] == 0x08 && start[3] == 0) {
                    length = (start[4] | start[5] << 8 | start[6] << 16 | (long)start[7] << 24) - 8;
                    start += 8;
                } else {
                    const unsigned char* end = memchr(start, 0x1A, (size_t)(memoSize - block * blockSize));
                    length = end ? end - start : 0;
                }
                /* SQLITE_TRANSIENT makes SQLite copy the text, so the buffer can be freed at once. */
                char* text = malloc((size_t)length * 3 + 1);
                const size_t written = toUtf8(start, (size_t)length, text);
                sqlite3_bind_text(insert, f + 1, text, (int)written, SQLITE_TRANSIENT);
                free(text);
                break;
            }
            default:
                sqlite3_bind_null(insert, f + 1);
            }
        }
        /* The step's result is not read; each live record counts as inserted. */
        sqlite3_step(insert);
        sqlite3_reset(insert);
        ++inserted;
    }
    sqlite3_exec(db, "COMMIT", NULL, NULL, NULL);
    sqlite3_finalize(insert);
    free(texts);
    free(memoBytes);
    free(dbf);
    return inserted;
}

/* Imports every table of the folder into a new in-memory database; returns the rows. */
static long importFolder(const char* folder, int encipheredCount, char** enciphered) {
    sqlite3* db = NULL;
    /* Each call gets a new database, discarded on close, so both imports start empty. */
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL);
    DIR* dir = opendir(folder);
    long rows = 0;
    struct dirent* entry;
    /* Every entry ending in .dbf in any case is imported, in readdir order; a folder that cannot
       be opened gives 0 rows. */
    while (dir && (entry = readdir(dir))) {
        const size_t n = strlen(entry->d_name);
        if (n > 4 && strcasecmp(entry->d_name + n - 4, ".dbf") == 0)
            rows += importTable(db, folder, entry->d_name, encipheredCount, enciphered);
    }
    if (dir)
        closedir(dir);
    sqlite3_close(db);
    return rows;
}

int main(int argc, char** argv) {
    /* The key must be 64 hex characters, parsed two at a time into 32 bytes. */
    if (argc < 3 || strlen(argv[2]) != 64) {
        fprintf(stderr, "usage: import_floor FOLDER KEY_HEX [TABLE.FIELD ...]\n");
        return 2;
    }
    for (int i = 0; i < 32; ++i)
        sscanf(argv[2] + 2 * i, "%2hhx", &g_key[i]);
    g_cipher = EVP_CIPHER_CTX_new();
    /* The cipher and key are installed once here for every value deciphered. */
    EVP_CIPHER* aes = EVP_CIPHER_fetch(NULL, "AES-256-CBC", NULL);
    EVP_DecryptInit_ex2(g_cipher, aes, g_key, NULL, NULL);

    /* A first import warms the process (its memory, the files in the page cache), as the program is
     * warm when it imports: only the second one is timed. */
    importFolder(argv[1], argc - 3, argv + 3);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long rows = importFolder(argv[1], argc - 3, argv + 3);
    clock_gettime(CLOCK_MONOTONIC, &end);
    /* Milliseconds from both parts of the difference: 1 s and -200,000,000 ns give 1000 - 200 =
       800. */
    printf("%.3f %ld\n",
           (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6, rows);
    EVP_CIPHER_free(aes);
    EVP_CIPHER_CTX_free(g_cipher);
    return 0;
}
