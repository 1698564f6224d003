/* The floor of installing a package of many tiny members: the least work any program does to put the
 * same files into a folder as one change. It writes each member's bytes to a new file of a staging
 * folder (created exclusively, readable by the owner only) and then moves every file into the target
 * folder by one rename. It reads no archive and checks nothing: the distance between it and the
 * program is what reading the archive, checking every member and keeping the target whole on failure
 * cost.
 *
 * Usage: placement_floor COUNT STAGING TARGET
 * The files are named as the benchmark's archives name their members (f0000001.txt...) and hold one
 * byte. Both folders must not exist yet; the staging folder is removed at the end. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s COUNT STAGING TARGET\n", argv[0]);
        return 2;
    }
    const int count = atoi(argv[1]);
    if (mkdir(argv[2], 0700) != 0 || mkdir(argv[3], 0700) != 0) {
        perror("mkdir");
        return 1;
    }
    char from[4096];
    char to[4096];
    for (int i = 1; i <= count; ++i) {
        snprintf(from, sizeof from, "%s/f%07d.txt", argv[2], i);
        const int fd = open(from, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || write(fd, "x", 1) != 1 || close(fd) != 0) {
            perror(from);
            return 1;
        }
    }
    for (int i = 1; i <= count; ++i) {
        snprintf(from, sizeof from, "%s/f%07d.txt", argv[2], i);
        snprintf(to, sizeof to, "%s/f%07d.txt", argv[3], i);
        if (rename(from, to) != 0) {
            perror(to);
            return 1;
        }
    }
    return rmdir(argv[2]) == 0 ? 0 : 1;
}
