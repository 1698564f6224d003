#pragma once

#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <random>

namespace tz::demo {

// All the randomness of the demo school, from one seed: the same seed gives the same school, down
// to the cipher vectors and the salts. The Mersenne Twister's output is fixed by the standard, and
// everything here is derived from its raw output, so the school is the same with any library.
class DemoRandom {
public:
    explicit DemoRandom(quint32 seed) : m_engine(seed) {}

    quint32 next() { return quint32(m_engine()); }
    // 0 <= value < n (n > 0).
    int below(int n) { return int(next() % quint32(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    const QString& pick(const QStringList& list) { return list.at(below(int(list.size()))); }
    QDate dateBetween(const QDate& first, const QDate& last) {
        return first.addDays(below(int(first.daysTo(last)) + 1));
    }
    QString digits(int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + below(10));
        return text;
    }
    QByteArray bytes(int count) {
        QByteArray data(count, Qt::Uninitialized);
        for (int i = 0; i < count; ++i)
            data[i] = char(next() & 0xFF);
        return data;
    }

private:
    std::mt19937 m_engine;
};

} // namespace tz::demo
