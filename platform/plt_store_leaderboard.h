// The store layer's leaderboards: a local, offline service that keeps the
// store's contracts.
//
// Leaderboards are found by name and hold rows {user id, name, score,
// values}; a row's values are {column, text} pairs. Rows are ranked by
// score, highest first (rank 1), a tie keeping the earlier row first. Row,
// own-row and write requests answer as a store's do: each returns a request
// id (never 0) and posts a callback of its kind (pltStorePostCallback) with
// a pltLEADERBOARD_ANSWER, which the next pltStoreRunCallbacks delivers,
// never the call that made the request. The answer's rows are taken with
// pltLeaderboardTakeResult.
//
// The boards live in memory for the run; when a file is named
// (pltLeaderboardSetFile) they are read from it and every write saves them
// back. The file is read bounded: a truncated or foreign file is named on
// stderr, kept as FILE.bad, and the boards start empty.
//
// Everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Callback ids of the answers.
enum : int {
    pltSTORE_LEADERBOARD_ROWS = 1101,
    pltSTORE_LEADERBOARD_OWN_ROW = 1102,
    pltSTORE_LEADERBOARD_WRITE = 1103,
};

// The data of an answer callback.
struct pltLEADERBOARD_ANSWER {
    int32_t request;
    int32_t success;   // 1 success, 0 failure
};

struct pltLEADERBOARD_ROW {
    uint64_t userId = 0;
    std::string name;
    int64_t score = 0;
    std::vector<std::pair<std::string, std::string>> values;
    // Set in answers: the row's rank, from 1.
    int32_t rank = 0;
};

struct pltLEADERBOARD {
    std::string name;
    std::vector<pltLEADERBOARD_ROW> rows;   // ranked
};

// Limits of the file and of what a write stores.
inline constexpr size_t pltLEADERBOARD_MAX_FILE = size_t(16) << 20;
inline constexpr size_t pltLEADERBOARD_MAX_TEXT = 1024;

// Names the file the boards are saved to (empty: none) and loads it; a
// missing file leaves the boards empty. False when the file was damaged
// (told on stderr, kept as ".bad"; the boards start empty).
bool pltLeaderboardSetFile(const std::string& path);
// Drops every board, the pending results and the file name.
void pltLeaderboardReset();

// Rows with ranks first..last (from 1) of the board; an unknown board
// answers success with no rows.
int32_t pltLeaderboardRequestRows(const std::string& board, int32_t first, int32_t last);
// The user's own row (none when the user has no row).
int32_t pltLeaderboardRequestOwnRow(const std::string& board, uint64_t userId);
// Replaces the user's row of the board (made when missing) and saves the
// file. Texts longer than pltLEADERBOARD_MAX_TEXT fail the write.
int32_t pltLeaderboardWrite(const std::string& board, const pltLEADERBOARD_ROW& row);
// Removes every row of the board and saves the file.
void pltLeaderboardClear(const std::string& board);
// The number of rows of the board (0 for an unknown board).
int32_t pltLeaderboardRowCount(const std::string& board);
// The rows of a finished request, once; false for an unknown request id.
bool pltLeaderboardTakeResult(int32_t request, std::vector<pltLEADERBOARD_ROW>& rows);

// The file form: false for bytes that are not a whole leaderboard file.
bool pltLeaderboardParse(const uint8_t* data, size_t size, std::vector<pltLEADERBOARD>& boards);
std::vector<uint8_t> pltLeaderboardPack(const std::vector<pltLEADERBOARD>& boards);
