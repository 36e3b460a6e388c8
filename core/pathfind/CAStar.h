#pragma once
// A* search on a walkability grid read from a map image.
//
// One pixel per cell; a cell is walkable when the first colour channel of
// its pixel is 128 or more, whatever the pixel size (grey, grey+alpha, RGB,
// RGBA all give the same grid for the same first channel). Rows run from the
// image's top row (y = 0); MirrorNode and GetFinalShortestPath convert to
// and from the y-up coordinates scripts use.
//
// The search: integer step costs (diagonal 7, straight 5 in eight-direction
// mode or 1 in four-direction mode, class-wide), the distance estimate of
// GetDistance, every cheapest open cell of a pass closed and expanded at
// once in the order it was opened, directions tried in g_direct order, the
// first cost found for a cell kept (an open cell is never re-parented), no
// corner cutting, and the end detected as soon as an expansion reaches it.
// These rules are kept exactly, so the paths are not always the cheapest.
//
// Instead of scanning an open list for its minimum f on every pass, open
// cells sit in buckets keyed by f, first in first out within a bucket; a
// pass takes the whole cheapest bucket. Within one f value the open-list
// order is the insertion order, so this reproduces the passes exactly.
//
// Per cell state lives in one grid of 16-bit words reused by every request:
// the barrier bit, and the generation stamp of the request that last reached
// the cell with the direction it was reached from. A request starts by
// taking a new generation instead of clearing the grid, so what it costs
// depends on the cells it touches, not on the map's area (when the stamps
// run out, once in 4095 requests, the grid is cleared). The search writes
// one word per cell it opens and nothing when it closes one; the open and
// close flags are told from the stamps and the open list (InOpen, InClose).
//
// Requests that can never succeed fail at once without searching: an end
// outside the grid or in a barrier, a start outside the grid, a start equal
// to the end (the start is closed before anything can reach it). The result
// (not found) is the one a full search would give.
//
// Threads: not thread-safe. One thread at a time per CAStar, and the
// straight step cost is shared by all instances (the path-finder service
// runs every search on its one worker thread).
//
// Stopping a long search: SetAbortFlag(&flag) with a flag owned by the
// caller that outlives the searcher's use; FindPath reads it (relaxed is
// enough, acquire is used) once per pass and, when true, stops and returns
// false with WasAborted() true. The service sets its stop flag at exit, so
// it never waits for a whole search on a large map.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace engine {
class CCImage;
}

// A cell record: x column, y image row (0 = top), the step (dx, dy) that
// reached it from its parent, and its costs (f = g + h).
struct _NODE {
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
    int f = 0;
    int g = 0;
    int h = 0;
};

struct DIRECTION {
    int dx;
    int dy;
};

// The eight step directions in the order they are tried: the four diagonal
// ones first; four-direction searches use only the last four.
extern const DIRECTION g_direct[8];

class CAStar : public engine::CCObject {
public:
    static int m_moveCostDiagonal;    // 7
    static int m_moveCostHorizontal;  // straight steps: 5 (eight directions) or 1 (four); starts at 5

    // An empty 0 x 0 grid (every search fails until a grid is loaded).
    CAStar();
    // Stores mapPath and loads the image (LoadImg).
    explicit CAStar(const std::string& mapPath);
    ~CAStar() override;

    // Decodes the image (through the file utilities, format from its bytes)
    // and builds the grids. An unreadable or unsupported image, or a size
    // the grids cannot be made for, is logged and leaves a 0 x 0 grid.
    bool LoadImg(const std::string& path);
    // The same from an already decoded image.
    bool LoadFromImage(const engine::CCImage& image);
    // The same from raw first-channel bytes (one per cell, row-major from
    // the top row): tests and tools that have no image.
    bool SetBarrierGrid(int width, int height, const uint8_t* cells);

    const std::string& getMapPath() const { return m_mapPath; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

    // diagonal: eight-direction mode; the class-wide straight cost becomes 5
    // (true) or 1 (false).
    void SetDiagonal(bool diagonal);
    bool GetDiagonal() const { return m_diagonal; }

    // The node at (x, height - y - 1) with zero costs: a y-up coordinate to
    // an image row.
    _NODE MirrorNode(int x, int y) const;

    // Stores both nodes, empties the open and close state and opens the
    // start with its costs.
    void SetStartAndEnd(const _NODE& start, const _NODE& end);
    // Runs the search; true when the end was reached (also IsFound()).
    bool FindPath();
    bool IsFound() const { return m_found; }
    bool WasAborted() const { return m_aborted; }
    // Checked once per pass of FindPath; null (the default) never aborts.
    void SetAbortFlag(const std::atomic<bool>* flag) { m_abortFlag = flag; }

    // The path from the first step after the start to the end, as cells with
    // y upward (replaces the contents of points). Meaningful only after a
    // successful FindPath; otherwise it walks back from the last closed cell
    // as the search left it (empty when nothing was closed).
    void GetFinalShortestPath(std::vector<engine::CCPoint>& points) const;

    // The generation stamp of the current request (1 for the first request
    // after a grid is loaded). When the stamps run out (after
    // kMaxGeneration requests) the next request clears the stamps once and
    // starts again at 1. SetGeneration lets tests start near the end.
    uint32_t GetGeneration() const { return m_generation; }
    void SetGeneration(uint32_t generation);
    static constexpr uint32_t kMaxGeneration = (1u << 12) - 1;

    // Cells closed by the last FindPath, the end included when reached (the
    // length of the close list).
    size_t GetCloseCount() const { return m_closeCount; }
    // Passes of the last FindPath.
    size_t GetPassCount() const { return m_passCount; }
    // When set, every closed cell's index (y * width + x) is appended in
    // close order (diagnostics and tests; null by default).
    void SetCloseTrace(std::vector<int>* trace) { m_closeTrace = trace; }

    // Grid helpers (image rows, 0 = top).
    bool InGrid(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // Outside the grid counts as a barrier.
    bool InBarrier(int x, int y) const;
    // Open: reached by this request and in the open list. Closed: reached
    // and taken from the open list, or the end once reached (it stays in
    // the open list as well). Diagnostics: InOpen and InClose look through
    // the open list.
    bool InOpen(int x, int y) const;
    bool InClose(int x, int y) const;
    // A step to cell (x, y) in direction d: inside the grid, not a barrier,
    // and for diagonal steps neither orthogonal neighbour passed is a barrier.
    bool IsValid(int x, int y, const DIRECTION& d) const;
    // Four directions: dx + dy. Eight: min(dx, dy) * 7 + |dx - dy| * straight.
    int GetDistance(const _NODE& a, const _NODE& b) const;

    // Empties the open and close state and clears found.
    void ClearAllList();
    // Every open cell is no longer open (nor closed), every closed cell no
    // longer closed (nor open); the end, when reached, loses only the flag
    // cleared. Whole-grid passes (diagnostics), not used by requests.
    void clearOpen();
    void clearClose();
    void clearBarrier();

private:
    struct OpenEntry {
        int cell;  // index in the padded grid (see m_stamps)
        int g;
    };
    class BucketQueue;
    struct SearchContext;
    template <bool Diagonal>
    void runPasses(SearchContext& c);
    template <bool Diagonal>
    static void openCell(SearchContext& c, int dir, int parent, int x, int y, int parentG);

    // The index of cell (x, y) in the padded grid.
    int index(int x, int y) const { return (y + 1) * m_stride + (x + 1); }
    int publicIndex(int cell) const { return (cell / m_stride - 1) * m_width + (cell % m_stride - 1); }

    // Per cell a 16-bit word, read for every neighbour: kBlockBit is the
    // barrier (set when the grid is loaded), bits 1 to 3 the g_direct index
    // of the step that opened the cell, bits 4 to 15 the generation of the
    // request that opened it (reached it). The direction counts only while
    // the stamp is current; it is written when the cell is opened and never
    // changes during the request.
    static constexpr uint16_t kBlockBit = 1;
    static constexpr int kDirShift = 1;
    static constexpr int kGenShift = 4;
    static constexpr uint16_t kGenMask = 0xFFF0;

    // Generation 0 is never current: it stands for "not reached" (a loaded
    // grid and forgotten cells carry it).
    bool current(uint16_t stamp) const { return m_generation != 0 && (stamp >> kGenShift) == m_generation; }
    bool inOpenList(int cell) const;
    // Marks the cell as not reached by this request.
    void forget(int cell) { m_stamps[cell] &= kBlockBit; }
    void nextGeneration();
    bool allocateGrids(int width, int height);
    void dropGrids();

    std::string m_mapPath;
    int m_width = 0;
    int m_height = 0;
    _NODE m_start;
    _NODE m_end;
    bool m_found = false;
    bool m_aborted = false;
    bool m_diagonal = true;

    // (width + 2) x (height + 2) cells, row-major from the top row: the map
    // inside a frame of barrier cells, so a step never needs a bounds check.
    std::unique_ptr<uint16_t[]> m_stamps;
    uint32_t m_generation = 0;
    int m_endIndex = -1;       // the end's cell, while it is reached
    bool m_endClosed = false;  // its close flag (cleared by clearClose)
    bool m_endOpen = false;    // its open flag (cleared by clearOpen)
    int m_stride = 0;  // width + 2
    size_t m_cellCount = 0;  // cells of the padded grid

    std::unique_ptr<BucketQueue> m_open;
    std::vector<OpenEntry> m_pass;  // the cells of the current pass
    int m_lastClosed = -1;
    size_t m_closeCount = 0;
    size_t m_passCount = 0;
    const std::atomic<bool>* m_abortFlag = nullptr;
    std::vector<int>* m_closeTrace = nullptr;
};
