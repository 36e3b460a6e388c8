#include "core/pathfind/CAStar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/CCLog.h"
#include "engine/platform/CCImage.h"

const DIRECTION g_direct[8] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};

int CAStar::m_moveCostDiagonal = 7;
int CAStar::m_moveCostHorizontal = 5;

namespace {

// Cells are capped so that indices, and costs of up to 8 per cell, stay
// inside int.
const size_t kMaxCells = size_t(INT_MAX) / 8;

}  // namespace

// Open cells in buckets by f, first in first out within a bucket. The
// buckets form a ring over the window [lo, hi] of f values present; the
// ring doubles when an f falls outside it. With a consistent estimate the
// window stays within a few step costs; growing also keeps the order exact
// when the class-wide straight cost does not fit the mode.
class CAStar::BucketQueue {
public:
    BucketQueue() : m_buckets(64), m_mask(63) {}

    void clear() {
        if (m_count)
            for (int f = m_lo; f <= m_hi; ++f) m_buckets[f & m_mask].clear();
        m_count = 0;
    }

    void push(int f, const OpenEntry& entry) {
        if (m_count == 0) {
            m_lo = m_hi = f;
        } else {
            int lo = std::min(m_lo, f), hi = std::max(m_hi, f);
            if (size_t(hi - lo) >= m_buckets.size()) grow(size_t(hi - lo) + 1);
            m_lo = lo;
            m_hi = hi;
        }
        m_buckets[f & m_mask].push_back(entry);
        ++m_count;
    }

    // Calls fn for every open entry (diagnostics).
    template <class Fn>
    void forEach(Fn fn) const {
        if (m_count == 0) return;
        for (int f = m_lo; f <= m_hi; ++f)
            for (const OpenEntry& e : m_buckets[f & m_mask]) fn(e);
    }

    // Moves the whole cheapest bucket into out (replacing its contents, and
    // giving the bucket out's storage back); false when nothing is open.
    bool popMin(std::vector<OpenEntry>& out) {
        if (m_count == 0) return false;
        while (m_buckets[m_lo & m_mask].empty()) ++m_lo;
        out.clear();
        out.swap(m_buckets[m_lo & m_mask]);
        m_count -= out.size();
        return true;
    }

private:
    void grow(size_t span) {
        size_t size = m_buckets.size();
        while (size < span) size *= 2;
        std::vector<std::vector<OpenEntry>> next(size);
        int mask = int(size - 1);
        for (int f = m_lo; f <= m_hi; ++f) next[f & mask].swap(m_buckets[f & m_mask]);
        m_buckets.swap(next);
        m_mask = mask;
    }

    std::vector<std::vector<OpenEntry>> m_buckets;
    int m_mask;
    int m_lo = 0;
    int m_hi = 0;
    size_t m_count = 0;
};

CAStar::CAStar() : m_open(new BucketQueue) {}

CAStar::CAStar(const std::string& mapPath) : m_mapPath(mapPath), m_open(new BucketQueue) { LoadImg(mapPath); }

CAStar::~CAStar() = default;

void CAStar::dropGrids() {
    m_stamps.reset();
    m_cellCount = 0;
    m_endIndex = -1;
    m_endClosed = m_endOpen = false;
    m_stride = 0;
    m_generation = 0;
    m_width = m_height = 0;
    m_open->clear();
    m_found = false;
    m_lastClosed = -1;
    m_closeCount = 0;
    m_passCount = 0;
}

bool CAStar::allocateGrids(int width, int height) {
    dropGrids();
    if (width <= 0 || height <= 0) {
        engine::log("CAStar: empty map grid %dx%d", width, height);
        return false;
    }
    if (size_t(width) + 2 > kMaxCells / (size_t(height) + 2)) {
        engine::log("CAStar: map grid %dx%d is too large", width, height);
        return false;
    }
    size_t cells = (size_t(width) + 2) * (size_t(height) + 2);
    std::unique_ptr<uint16_t[]> stamps(new (std::nothrow) uint16_t[cells]);
    if (!stamps) {
        engine::log("CAStar: cannot allocate the grids of a %dx%d map", width, height);
        return false;
    }
    // Every cell a barrier (the frame for good) until the caller fills the
    // map's cells.
    for (size_t i = 0; i < cells; ++i) stamps[i] = kBlockBit;
    m_stamps = std::move(stamps);
    m_cellCount = cells;
    m_width = width;
    m_height = height;
    m_stride = width + 2;
    return true;
}

bool CAStar::LoadImg(const std::string& path) {
    engine::CCImage image;
    if (!image.initWithImageFile(path)) {
        engine::log("CAStar: cannot load map image %s", path.c_str());
        dropGrids();
        return false;
    }
    return LoadFromImage(image);
}

bool CAStar::LoadFromImage(const engine::CCImage& image) {
    int w = image.getWidth(), h = image.getHeight(), bpp = image.getBytesPerPixel();
    bool layoutOk = image.isValid() && image.getBitsPerComponent() == 8 && bpp >= 1 && bpp <= 4 && w > 0 && h > 0 &&
                    size_t(w) <= SIZE_MAX / size_t(h) && size_t(w) * size_t(h) <= SIZE_MAX / size_t(bpp) &&
                    image.getDataLen() == size_t(w) * size_t(h) * size_t(bpp);
    if (!layoutOk) {
        engine::log("CAStar: unsupported map image layout (%dx%d, %d bytes per pixel, %d bits)", w, h, bpp,
                    image.getBitsPerComponent());
        dropGrids();
        return false;
    }
    if (!allocateGrids(w, h)) return false;
    const unsigned char* src = image.getData();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = src + size_t(y) * size_t(w) * size_t(bpp);
        uint16_t* out = m_stamps.get() + index(0, y);
        for (int x = 0; x < w; ++x) out[x] = row[size_t(x) * size_t(bpp)] < 128 ? kBlockBit : 0;
    }
    return true;
}

bool CAStar::SetBarrierGrid(int width, int height, const uint8_t* cells) {
    if (!cells) {
        dropGrids();
        return false;
    }
    if (!allocateGrids(width, height)) return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = cells + size_t(y) * size_t(width);
        uint16_t* out = m_stamps.get() + index(0, y);
        for (int x = 0; x < width; ++x) out[x] = row[x] < 128 ? kBlockBit : 0;
    }
    return true;
}

void CAStar::SetDiagonal(bool diagonal) {
    m_diagonal = diagonal;
    m_moveCostHorizontal = diagonal ? 5 : 1;
}

_NODE CAStar::MirrorNode(int x, int y) const {
    _NODE n;
    n.x = x;
    n.y = m_height - y - 1;
    return n;
}

bool CAStar::InBarrier(int x, int y) const { return !InGrid(x, y) || (m_stamps[index(x, y)] & kBlockBit); }

bool CAStar::inOpenList(int cell) const {
    bool found = false;
    m_open->forEach([&](const OpenEntry& e) { found = found || e.cell == cell; });
    return found;
}

bool CAStar::InOpen(int x, int y) const {
    if (!InGrid(x, y)) return false;
    int cell = index(x, y);
    if (!current(m_stamps[cell])) return false;
    return inOpenList(cell) && (cell != m_endIndex || m_endOpen);
}

bool CAStar::InClose(int x, int y) const {
    if (!InGrid(x, y)) return false;
    int cell = index(x, y);
    if (!current(m_stamps[cell])) return false;
    return cell == m_endIndex ? m_endClosed : !inOpenList(cell);
}

bool CAStar::IsValid(int x, int y, const DIRECTION& d) const {
    if (InBarrier(x, y)) return false;
    if (d.dx != 0 && d.dy != 0) return !InBarrier(x - d.dx, y) && !InBarrier(x, y - d.dy);
    return true;
}

int CAStar::GetDistance(const _NODE& a, const _NODE& b) const {
    int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
    if (!m_diagonal) return dx + dy;
    return std::min(dx, dy) * m_moveCostDiagonal + std::abs(dx - dy) * m_moveCostHorizontal;
}

void CAStar::clearOpen() {
    if (!m_stamps) return;
    m_open->forEach([&](const OpenEntry& e) {
        if (e.cell != m_endIndex) forget(e.cell);
    });
    m_endOpen = false;
    if (m_endIndex >= 0 && !m_endClosed) forget(m_endIndex);
}

void CAStar::clearClose() {
    if (!m_stamps) return;
    std::vector<bool> open(m_cellCount, false);
    m_open->forEach([&](const OpenEntry& e) { open[size_t(e.cell)] = true; });
    for (size_t i = 0; i < m_cellCount; ++i)
        if (!open[i] && current(m_stamps[i])) forget(int(i));
    m_endClosed = false;
    if (m_endIndex >= 0 && !m_endOpen) forget(m_endIndex);
}

void CAStar::clearBarrier() {
    // Zero first-channel bytes: every cell is a barrier.
    for (size_t i = 0; i < m_cellCount; ++i) m_stamps[i] |= kBlockBit;
}

void CAStar::nextGeneration() {
    if (!m_stamps) return;
    if (m_generation < kMaxGeneration) {
        ++m_generation;
        return;
    }
    // Out of stamps: once in 4095 requests the stamps are cleared.
    for (size_t i = 0; i < m_cellCount; ++i) m_stamps[i] &= kBlockBit;
    m_generation = 1;
}

void CAStar::SetGeneration(uint32_t generation) {
    if (!m_stamps) return;
    // Forget the current request's cells first, so no cell can look current
    // under the new stamp by accident.
    for (size_t i = 0; i < m_cellCount; ++i) m_stamps[i] &= kBlockBit;
    m_generation = std::min(generation, kMaxGeneration);
    m_open->clear();
    m_endIndex = -1;
    m_endClosed = m_endOpen = false;
    m_found = false;
    m_lastClosed = -1;
    m_closeCount = 0;
    m_passCount = 0;
}

void CAStar::ClearAllList() {
    m_open->clear();
    // A new stamp: every cell is neither open nor closed, without a pass
    // over the grid.
    nextGeneration();
    m_endIndex = -1;
    m_endClosed = m_endOpen = false;
    m_found = false;
    m_aborted = false;
    m_lastClosed = -1;
    m_closeCount = 0;
    m_passCount = 0;
}

void CAStar::SetStartAndEnd(const _NODE& start, const _NODE& end) {
    m_start = start;
    m_end = end;
    ClearAllList();
    m_start.dx = m_start.dy = 0;
    m_start.g = GetDistance(m_start, m_start);
    m_start.h = GetDistance(m_start, m_end);
    m_start.f = m_start.g + m_start.h;
    // Requests that can never reach the end open nothing, so FindPath fails
    // at once (the full search would fail too).
    if (!InGrid(start.x, start.y) || InBarrier(end.x, end.y)) return;
    if (start.x == end.x && start.y == end.y) return;
    int cell = index(start.x, start.y);
    // A start inside a barrier is opened (and expanded) all the same.
    m_stamps[cell] = uint16_t((m_generation << kGenShift) | (m_stamps[cell] & kBlockBit));
    m_open->push(m_start.f, OpenEntry{cell, m_start.g});
}

// The state of one FindPath, in locals the compiler can keep in registers.
struct CAStar::SearchContext {
    int stride, endX, endY, endIndex, costD, costS;
    uint16_t gen;  // the current stamp, shifted into place (barrier bit clear)
    uint16_t* stamps;
    BucketQueue* open;
    std::vector<int>* trace;
    const CAStar* self;
    size_t closed;
    int lastClosed;
    bool found;
};

// Opens the neighbour of parent (column x, row y) in g_direct direction
// dir, which the caller found reachable and not yet reached.
template <bool Diagonal>
inline void CAStar::openCell(SearchContext& c, int dir, int parent, int x, int y, int parentG) {
    const int dx = g_direct[dir].dx, dy = g_direct[dir].dy;
    const int n = parent + dy * c.stride + dx;
    const int nx = x + dx, ny = y + dy;
    const int g = parentG + (dir < 4 ? c.costD : c.costS);
    const int ex = std::abs(nx - c.endX), ey = std::abs(ny - c.endY);
    const int hn = !Diagonal ? ex + ey : ex < ey ? ex * c.costD + (ey - ex) * c.costS : ey * c.costD + (ex - ey) * c.costS;
    c.stamps[n] = uint16_t(c.gen | (dir << kDirShift));
    c.open->push(g + hn, OpenEntry{n, g});
    if (n == c.endIndex) {
        // Closed on reach, and left in the open list as well.
        ++c.closed;
        c.lastClosed = n;
        if (c.trace) c.trace->push_back(c.self->publicIndex(n));
        c.found = true;
    }
}

// Expanding a node: a neighbour is taken when it is not a barrier, not yet
// reached by this request (a closed cell, or an open one whose first cost is
// kept) and, for a diagonal step, both orthogonal cells it passes are not
// barriers. The eight tests are made first, without branches, into a mask;
// the neighbours taken are then opened in g_direct order. Opening one
// neighbour never changes what the tests found for another (they are
// different cells), and the frame of barriers stands in for bounds checks.
template <bool Diagonal>
void CAStar::runPasses(SearchContext& c) {
    std::vector<OpenEntry>& pass = m_pass;
    const int s = c.stride;
    const uint16_t gen = c.gen;
    // 1 when a stamp is neither a barrier nor reached by this request (a
    // current stamp has the barrier bit clear).
    auto fresh = [gen](uint16_t stamp) -> unsigned {
        return unsigned((stamp & kBlockBit) == 0) & unsigned((stamp & kGenMask) != gen);
    };
    while (!c.found) {
        if (m_abortFlag && m_abortFlag->load(std::memory_order_acquire)) {
            m_aborted = true;
            break;
        }
        if (!c.open->popMin(pass)) break;
        ++m_passCount;
        // Closing writes nothing: a reached cell that has left the open
        // list is closed.
        if (c.trace)
            for (const OpenEntry& e : pass) c.trace->push_back(publicIndex(e.cell));
        c.closed += pass.size();
        c.lastClosed = pass.back().cell;
        for (const OpenEntry& e : pass) {
            const uint16_t* cells = c.stamps;
            const int p = e.cell;
            const uint16_t left = cells[p - 1], right = cells[p + 1], up = cells[p - s], down = cells[p + s];
            unsigned mask = fresh(left) << 4 | fresh(right) << 5 | fresh(up) << 6 | fresh(down) << 7;
            if (Diagonal) {
                const unsigned openLeft = (left & kBlockBit) == 0, openRight = (right & kBlockBit) == 0;
                const unsigned openUp = (up & kBlockBit) == 0, openDown = (down & kBlockBit) == 0;
                mask |= (openLeft & openUp & fresh(cells[p - s - 1])) << 0 |
                        (openLeft & openDown & fresh(cells[p + s - 1])) << 1 |
                        (openRight & openUp & fresh(cells[p - s + 1])) << 2 |
                        (openRight & openDown & fresh(cells[p + s + 1])) << 3;
            }
            if (!mask) continue;
            const int x = p % s - 1, y = p / s - 1;
            do {
                openCell<Diagonal>(c, __builtin_ctz(mask), p, x, y, e.g);
                mask &= mask - 1;
            } while (mask);
        }
    }
}

bool CAStar::FindPath() {
    m_found = false;
    m_aborted = false;
    if (!m_stamps) return false;
    SearchContext c;
    c.stride = m_stride;
    c.endX = m_end.x;
    c.endY = m_end.y;
    c.endIndex = InGrid(m_end.x, m_end.y) ? index(m_end.x, m_end.y) : -1;
    c.costD = m_moveCostDiagonal;
    c.costS = m_moveCostHorizontal;
    c.gen = uint16_t(m_generation << kGenShift);
    c.stamps = m_stamps.get();
    c.open = m_open.get();
    c.trace = m_closeTrace;
    c.self = this;
    c.closed = m_closeCount;
    c.lastClosed = m_lastClosed;
    c.found = false;
    if (m_diagonal)
        runPasses<true>(c);
    else
        runPasses<false>(c);
    m_found = c.found;
    if (m_found) {
        m_endIndex = c.endIndex;
        m_endClosed = m_endOpen = true;
    }
    m_closeCount = c.closed;
    m_lastClosed = c.lastClosed;
    return m_found;
}

void CAStar::GetFinalShortestPath(std::vector<engine::CCPoint>& points) const {
    points.clear();
    if (m_lastClosed < 0 || !m_stamps) return;
    const int s = m_stride;
    const int startIndex = InGrid(m_start.x, m_start.y) ? index(m_start.x, m_start.y) : -1;
    int cell = m_lastClosed;
    // The walk is bounded by the cell count: it never loops on consistent
    // data, and the bound keeps it finite on any other.
    for (size_t steps = 0; steps < m_cellCount; ++steps) {
        int x = cell % s - 1, y = cell / s - 1;
        points.push_back(engine::CCPoint(float(x), float(m_height - y - 1)));
        const uint16_t stamp = m_stamps[cell];
        if (!current(stamp) || cell == startIndex) break;  // not reached by this request, or the start
        int dir = (stamp >> kDirShift) & 7;
        int parent = cell - (g_direct[dir].dy * s + g_direct[dir].dx);
        if (parent == startIndex) break;
        cell = parent;
    }
    std::reverse(points.begin(), points.end());
}
