/*
 * Implements the camera helpers. ChkDb creates tbCamera through the skeleton. CreateFile claims a
 * picture file by trying stamped names in turn with an exclusive create. Update stores a poll's
 * file name as the current row, the summary and the history row. Own and Update share the Picture
 * block: Own empties it when a different SID becomes current, and Update empties it when the poll
 * went unanswered, before the name is stored.
 */
#include "io/CameraTable.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "core/QxPlatform.h"
#include "core/SMSkeleton.h"

namespace qx {
namespace cam {

namespace {
const char kColumns[] =
    "DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,DateUpd "
    "DATETIME,State INTEGER,SnapID INTEGER,FileName VARCHAR(64)";
const char kFolder[] = "/NandFlash/www/wwwpub/images/";
// The last suffix a picture name may take within one second.
const int kLastSuffix = 999;
// The longest name: the 3GE's prefix "K", a year of up to 11 characters (the most an int
// prints), month to second, "-999" and ".jpeg".
static_assert(1 + 11 + 10 + 4 + 5 < sizeof(Picture::name), "a picture name does not fit");
}  // namespace

void Own(CSMBase& h, Picture& pic, int& owner) {
    // Nothing changes without a current item, or when the owner is already this SID. For example,
    // owner 7 with current SID 9 empties the block and sets owner to 9.
    if (!h.m_pItem || h.m_pItem->SID == owner) return;
    owner = h.m_pItem->SID;
    pic.len = 0;
    pic.name[0] = '\0';
}

int ChkDb(CSMBase& h, tagSMItem* item) {
    const qx::skel::Table tables[] = {{"tbCamera", kColumns, qx::skel::kBothDbs}};
    return qx::skel::ChkDb(h, tables, 1, item, "tbCamera");
}

FILE* CreateFile(const char* prefix, const char* ext, char* name, size_t nameSize, char* path,
                 size_t pathSize) {
    // Both outputs start empty, so a caller that reads them after a null return sees no name from
    // an earlier call.
    if (nameSize) name[0] = '\0';
    if (pathSize) path[0] = '\0';
    time_t now = qx::Now();
    struct tm t;
    if (!localtime_r(&now, &t)) return nullptr;
    char stamp[48];
    // tm_year counts from 1900 and tm_mon from 0, so a local time of 2014-03-05 08:09:10 gives
    // "20140305080910".
    int n = snprintf(stamp, sizeof(stamp), "%d%02d%02d%02d%02d%02d", t.tm_year + 1900,
                     t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    if (n < 0 || (size_t)n >= sizeof(stamp)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // Try 1 adds no suffix, and each later try k puts "-k" before ext, so the names run stamp,
    // stamp-2, and so on up to stamp-999.
    for (int k = 1; k <= kLastSuffix; k++) {
        char suffix[8] = "";
        if (k > 1) snprintf(suffix, sizeof(suffix), "-%d", k);
        n = snprintf(name, nameSize, "%s%s%s%s", prefix, stamp, suffix, ext);
        bool fits = n >= 0 && (size_t)n < nameSize;
        char board[128];
        if (fits) {
            n = snprintf(board, sizeof(board), "%s%s", kFolder, name);
            fits = n >= 0 && (size_t)n < sizeof(board) && qx::BoardPath(board, path, pathSize);
        }
        if (!fits) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        // O_EXCL makes the create fail with EEXIST when the name exists, which moves on to the
        // next suffix. Any other error ends the search.
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* f = fdopen(fd, "wb");
        // When fdopen fails, the descriptor is closed and the empty file just created is removed.
        // fdopen's errno is restored for the caller.
        if (!f) {
            const int e = errno;
            close(fd);
            unlink(path);
            errno = e;
        }
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

int Update(CSMBase& h, Picture& pic, int flags, int* alarmBits, int* snapId, int sid,
           IDbBase* hist) {
    qx::skel::Upd u;
    if (!qx::skel::Begin(h, u, flags, alarmBits, snapId, sid, qx::skel::kSnapFromFlags))
        return 0;
    if (!u.answered) {
        pic.len = 0;
        pic.name[0] = '\0';
    }
    // Forces a terminator inside the array before the name is used as text, whatever the block
    // held.
    pic.name[sizeof(pic.name) - 1] = '\0';
    qx::sql::Cols cols;
    cols.Text("FileName", pic.name);
    qx::skel::Brief b;
    b.Add("文件名：%s", pic.name);
    return qx::skel::Store(h, u, "tbCamera", cols, b.Text(), false, hist);
}

}  // namespace cam
}  // namespace qx
