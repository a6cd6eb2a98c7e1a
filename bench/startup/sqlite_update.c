// The floor for one save: the store's UPDATE with the store's pragmas, nothing
// else. Usage: sqlite_update <database> <payload file> <count> [first revision
// [interval ms]]. With an interval the updates start that far apart, as the
// page's saves do (a disk that idles between writes syncs more slowly than one
// kept busy); without one they run back to back.
// Prints one line per update: the time it took in milliseconds.
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) return 2;
  FILE* file = fopen(argv[2], "rb");
  if (!file) return 2;
  static char payload[1 << 22];
  size_t size = fread(payload, 1, sizeof payload, file);
  fclose(file);
  int count = atoi(argv[3]);
  long long first = argc >= 5 ? atoll(argv[4]) : 0;
  double interval = argc == 6 ? atof(argv[5]) : 0;

  sqlite3* db;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) != SQLITE_OK)
    return 1;
  const char* setup =
      "PRAGMA busy_timeout = 4000;"
      "PRAGMA journal_mode = DELETE;"
      "PRAGMA synchronous = FULL;"
      "CREATE TABLE IF NOT EXISTS roster ( id INTEGER PRIMARY KEY CHECK (id = 1),"
      " revision INTEGER NOT NULL, payload TEXT NOT NULL );"
      "INSERT OR IGNORE INTO roster VALUES (1, 0, 'null');";
  if (sqlite3_exec(db, setup, NULL, NULL, NULL) != SQLITE_OK) return 1;
  sqlite3_stmt* update;
  sqlite3_prepare_v2(
      db, "UPDATE roster SET payload = ?, revision = revision + 1 WHERE id = 1 AND revision = ?",
      -1, &update, NULL);
  for (int i = 0; i < count; ++i) {
    double start = now_ms();
    sqlite3_bind_text(update, 1, payload, (int)size, SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, first + i);
    if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1) return 1;
    sqlite3_reset(update);
    double took = now_ms() - start;
    printf("%.4f\n", took);
    // Sleeps to the next start; the clock's own sleep, not a busy wait.
    if (interval > took) {
      double rest = interval - took;
      struct timespec pause = {(time_t)(rest / 1e3),
                               (long)((rest - (time_t)(rest / 1e3) * 1e3) * 1e6)};
      nanosleep(&pause, NULL);
    }
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
  return 0;
}
