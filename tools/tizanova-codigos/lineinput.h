#pragma once

#include <optional>
#include <QString>

// The lines the tool reads from standard input. On a terminal it shows each prompt and can hide
// what is typed (echo off, restored even when the user breaks off with Ctrl+C); from a pipe or a
// file it reads the lines as they come, without prompts, so that scripts and tests can drive it.
class LineInput {
public:
    LineInput();

    bool interactive() const { return m_interactive; }

    // The next line without its line end (UTF-8); nothing at the end of the input.
    std::optional<QString> read(const QString& prompt);
    // The same without echo on a terminal.
    std::optional<QString> readSecret(const QString& prompt);

private:
    bool m_interactive;
};
