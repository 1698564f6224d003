/*
 * Starts the program by handing the command line to the shell, whose result becomes the exit
 * status.
 */
#include "shell/application.h"

int main(int argc, char** argv) {
    return tz::shell::run(argc, argv);
}
