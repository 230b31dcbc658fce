/*
 * Holds all leaderboards in one process-wide object and answers requests in two steps: a request
 * computes its rows at once and keeps them under a request id, then a posted callback brings that
 * id and the success flag, and the caller takes the rows by id. Rank is not kept with the stored
 * rows; it is the row's position in the board's vector, so answers rest on the descending score
 * order that pltLeaderboardWrite maintains. A stored write packs the whole set of boards and
 * replaces the named file, and pltLeaderboardSetFile reads the same form back through a
 * bounds-checked reader.
 */
#include "platform/plt_store_leaderboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/plt_store.h"

namespace {

// "TVXLB" and the format's version.
constexpr uint8_t kMagic[8] = {'T', 'V', 'X', 'L', 'B', 0, 0, 1};

struct LEADERBOARDS {
    std::vector<pltLEADERBOARD> boards;
    std::map<int32_t, std::vector<pltLEADERBOARD_ROW>> results;
    std::string file;
    int32_t nextRequest = 1;
};

LEADERBOARDS& Leaderboards()
{
    // Allocated once and not deleted, so it can still be used by destructors of static objects at
    // exit.
    static LEADERBOARDS* service = new LEADERBOARDS;
    return *service;
}

// The pointer goes into the boards vector, so adding a board or clearing the list invalidates it.
pltLEADERBOARD* FindBoard(const std::string& name)
{
    for (pltLEADERBOARD& board : Leaderboards().boards)
        if (board.name == name)
            return &board;
    return nullptr;
}

int32_t Answer(int callbackId, bool success, std::vector<pltLEADERBOARD_ROW> rows)
{
    LEADERBOARDS& service = Leaderboards();
    const int32_t request = service.nextRequest++;
    if (service.nextRequest <= 0)
        service.nextRequest = 1;
    // The rows are stored before the callback is posted, so whoever receives the id can take them.
    // Failed requests and writes leave an entry too, an empty one: success is told by the
    // callback's flag, not by pltLeaderboardTakeResult returning true.
    service.results[request] = std::move(rows);
    const pltLEADERBOARD_ANSWER answer{request, success ? 1 : 0};
    pltStorePostCallback(callbackId, &answer, int(sizeof answer));
    return request;
}

pltLEADERBOARD_ROW Ranked(const pltLEADERBOARD_ROW& row, size_t position)
{
    pltLEADERBOARD_ROW copy = row;
    copy.rank = int32_t(position + 1);
    return copy;
}

// --- the file form: little-endian, every count checked against the bytes --

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first whatever the machine's own order: 0x0102 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    PutU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads forward through a byte range it does not own. Every read keeps at <= size, so the unsigned
// size - at cannot wrap; the starting position has to meet that too. After a false the position
// may already have moved past a length or count, so the caller gives up on the whole input.
struct READER {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool U32(uint32_t& value)
    {
        if (size - at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(data[at + i]) << (8 * i);
        at += 4;
        return true;
    }
    bool U64(uint64_t& value)
    {
        if (size - at < 8)
            return false;
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |= uint64_t(data[at + i]) << (8 * i);
        at += 8;
        return true;
    }
    bool Text(std::string& text)
    {
        uint32_t length = 0;
        if (!U32(length) || length > pltLEADERBOARD_MAX_TEXT || size - at < length)
            return false;
        text.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return true;
    }
    // A count of items each at least `least` bytes long.
    bool Count(uint32_t& count, size_t least) { return U32(count) && count <= (size - at) / least; }
};

bool TextFits(const std::string& text) { return text.size() <= pltLEADERBOARD_MAX_TEXT; }

bool SaveFile()
{
    const LEADERBOARDS& service = Leaderboards();
    // With no file named the boards live in memory only, and that counts as a successful save.
    if (service.file.empty())
        return true;
    const std::vector<uint8_t> bytes = pltLeaderboardPack(service.boards);
    // The new bytes go to a neighbouring file that is then renamed over the real one, so a failure
    // while writing leaves the previous save whole.
    const std::string temporary = service.file + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is called first so that the file is closed in either case, and its result counts
    // because buffered bytes may reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), service.file.c_str()) == 0;
}

}   // namespace

bool pltLeaderboardParse(const uint8_t* data, size_t size, std::vector<pltLEADERBOARD>& boards)
{
    boards.clear();
    // The size test comes first: it keeps memcmp inside the data, and an empty vector's pointer,
    // which may be null, is never read.
    if (size < sizeof kMagic || size > pltLEADERBOARD_MAX_FILE || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return false;
    READER reader{data, size, sizeof kMagic};
    uint32_t boardCount = 0;
    // The second argument is the smallest encoding of one item: a board is a name length and a row
    // count, 4 + 4 = 8 bytes. A count the remaining bytes cannot hold is refused before anything
    // is allocated for it.
    if (!reader.Count(boardCount, 8))
        return false;
    std::vector<pltLEADERBOARD> read(boardCount);
    for (pltLEADERBOARD& board : read) {
        uint32_t rowCount = 0;
        // A row takes at least 24 bytes: id 8, score 8, name length 4, value count 4. With 50
        // bytes left, a count of 2 passes and 3 fails.
        if (!reader.Text(board.name) || !reader.Count(rowCount, 24))
            return false;
        board.rows.resize(rowCount);
        for (pltLEADERBOARD_ROW& row : board.rows) {
            uint64_t score = 0;
            uint32_t valueCount = 0;
            if (!reader.U64(row.userId) || !reader.U64(score) || !reader.Text(row.name) || !reader.Count(valueCount, 8))
                return false;
            // Scores travel as their two's complement bits, so -1 is written as eight FF bytes and
            // comes back as -1.
            row.score = int64_t(score);
            row.values.resize(valueCount);
            for (auto& [column, text] : row.values)
                if (!reader.Text(column) || !reader.Text(text))
                    return false;
        }
    }
    // Bytes left over after the last board make the file invalid as well.
    if (reader.at != size)
        return false;
    // The caller's vector is filled only once everything has been read; on failure it stays empty.
    boards = std::move(read);
    return true;
}

// The field order and widths must match pltLeaderboardParse exactly. Ranks are left out, since
// position gives them.
std::vector<uint8_t> pltLeaderboardPack(const std::vector<pltLEADERBOARD>& boards)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    PutU32(out, uint32_t(boards.size()));
    for (const pltLEADERBOARD& board : boards) {
        PutText(out, board.name);
        PutU32(out, uint32_t(board.rows.size()));
        for (const pltLEADERBOARD_ROW& row : board.rows) {
            PutU64(out, row.userId);
            PutU64(out, uint64_t(row.score));
            PutText(out, row.name);
            PutU32(out, uint32_t(row.values.size()));
            for (const auto& [column, text] : row.values) {
                PutText(out, column);
                PutText(out, text);
            }
        }
    }
    return out;
}

bool pltLeaderboardSetFile(const std::string& path)
{
    LEADERBOARDS& service = Leaderboards();
    service.boards.clear();
    service.file = path;
    if (path.empty())
        return true;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return true;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got = 0;
    // Reading stops soon after the limit is passed, at most one buffer beyond it; the surplus is
    // kept so that pltLeaderboardParse sees an oversized file and refuses it.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= pltLEADERBOARD_MAX_FILE)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (!failed && pltLeaderboardParse(bytes.data(), bytes.size(), service.boards))
        return true;
    service.boards.clear();
    const std::string kept = path + ".bad";
    std::fprintf(stderr, "%s: not a leaderboard file, kept as %s; the leaderboards start empty\n", path.c_str(),
                 kept.c_str());
    // Moved aside so that the next save, which still goes to path, does not replace the damaged
    // file.
    std::rename(path.c_str(), kept.c_str());
    return false;
}

void pltLeaderboardReset()
{
    // nextRequest keeps counting, so an answer still queued from before the reset finds no result
    // instead of a newer request's rows.
    LEADERBOARDS& service = Leaderboards();
    service.boards.clear();
    service.results.clear();
    service.file.clear();
}

int32_t pltLeaderboardRequestRows(const std::string& board, int32_t first, int32_t last)
{
    std::vector<pltLEADERBOARD_ROW> rows;
    if (const pltLEADERBOARD* found = FindBoard(board)) {
        // The range is clamped to the ranks that exist: 0 to 10 on a board of 3 rows gives ranks 1
        // to 3, and 5 to 10 gives none.
        const int64_t from = std::max<int64_t>(first, 1);
        const int64_t to = std::min<int64_t>(last, int64_t(found->rows.size()));
        for (int64_t rank = from; rank <= to; ++rank)
            rows.push_back(Ranked(found->rows[size_t(rank - 1)], size_t(rank - 1)));
    }
    return Answer(pltSTORE_LEADERBOARD_ROWS, true, std::move(rows));
}

int32_t pltLeaderboardRequestOwnRow(const std::string& board, uint64_t userId)
{
    std::vector<pltLEADERBOARD_ROW> rows;
    if (const pltLEADERBOARD* found = FindBoard(board))
        for (size_t i = 0; i < found->rows.size(); ++i)
            if (found->rows[i].userId == userId)
                rows.push_back(Ranked(found->rows[i], i));
    return Answer(pltSTORE_LEADERBOARD_OWN_ROW, true, std::move(rows));
}

int32_t pltLeaderboardWrite(const std::string& board, const pltLEADERBOARD_ROW& row)
{
    bool fits = TextFits(board) && TextFits(row.name);
    for (const auto& [column, text] : row.values)
        fits = fits && TextFits(column) && TextFits(text);
    // Refused before any board is touched. The limit is the one pltLeaderboardParse applies, so an
    // oversized text would make the saved file unreadable.
    if (!fits)
        return Answer(pltSTORE_LEADERBOARD_WRITE, false, {});
    pltLEADERBOARD* found = FindBoard(board);
    if (!found) {
        Leaderboards().boards.push_back(pltLEADERBOARD{board, {}});
        found = &Leaderboards().boards.back();
    }
    // The old row goes whatever its score, so a lower score replaces a higher one. It has to go
    // before the place is searched, as erasing shifts the rows.
    std::erase_if(found->rows, [&](const pltLEADERBOARD_ROW& held) { return held.userId == row.userId; });
    pltLEADERBOARD_ROW stored = row;
    stored.rank = 0;
    // After the last row of a higher or equal score.
    const auto place = std::find_if(found->rows.begin(), found->rows.end(),
                                    [&](const pltLEADERBOARD_ROW& held) { return held.score < stored.score; });
    // With scores 50, 40, 40, 30 a new 40 goes in before the 30 and gets rank 4. A user who writes
    // the same score again therefore drops behind the others tied on it.
    found->rows.insert(place, std::move(stored));
    // The flag reports the save; the row stays in memory even when saving fails.
    return Answer(pltSTORE_LEADERBOARD_WRITE, SaveFile(), {});
}

void pltLeaderboardClear(const std::string& board)
{
    if (pltLEADERBOARD* found = FindBoard(board)) {
        // The board itself remains, empty, and is saved that way.
        found->rows.clear();
        SaveFile();
    }
}

int32_t pltLeaderboardRowCount(const std::string& board)
{
    const pltLEADERBOARD* found = FindBoard(board);
    return found ? int32_t(found->rows.size()) : 0;
}

bool pltLeaderboardTakeResult(int32_t request, std::vector<pltLEADERBOARD_ROW>& rows)
{
    LEADERBOARDS& service = Leaderboards();
    const auto found = service.results.find(request);
    if (found == service.results.end())
        return false;
    // Moved out and erased, so a second call with the same id returns false. On false, rows is
    // left as it was.
    rows = std::move(found->second);
    service.results.erase(found);
    return true;
}
