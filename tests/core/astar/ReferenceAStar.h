#pragma once
// The search exactly as written, kept plain on purpose: an open list scanned
// for its minimum f on every pass, lists of node records, flag grids zeroed
// for every request, a parent table for the extraction. CAStar must give the
// same paths, in the same close order, on every grid; the tests and the
// benchmark compare the two. It is also the benchmark's literal peer, so it
// is kept lean: its lists and tables are members reused from pass to pass
// and from request to request, and nothing is allocated per pass.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/pathfind/CAStar.h"
#include "engine/base/CCGeometry.h"

namespace vorn_test {

class ReferenceAStar {
public:
    // Class-wide like CAStar's (tests run on one thread).
    static int& straightCost() {
        static int cost = 5;
        return cost;
    }
    static const int kDiagonalCost = 7;

    void setGrid(int width, int height, const uint8_t* cells) {
        w = width;
        h = height;
        barrier.assign(cells, cells + size_t(w) * size_t(h));
        openFlags.assign(barrier.size(), 0);
        closeFlags.assign(barrier.size(), 0);
    }

    void setDiagonal(bool d) {
        diagonal = d;
        straightCost() = d ? 5 : 1;
    }

    _NODE mirror(int x, int y) const {
        _NODE n;
        n.x = x;
        n.y = h - y - 1;
        return n;
    }

    int distance(const _NODE& a, const _NODE& b) const {
        int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
        if (!diagonal) return dx + dy;
        return std::min(dx, dy) * kDiagonalCost + std::abs(dx - dy) * straightCost();
    }

    bool inBarrier(int x, int y) const { return barrier[size_t(y) * w + x] < 128; }

    bool isValid(const _NODE& n, const DIRECTION& d) const {
        if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h) return false;
        if (inBarrier(n.x, n.y)) return false;
        if (d.dx != 0 && d.dy != 0) {
            if (inBarrier(n.x - d.dx, n.y)) return false;
            if (inBarrier(n.x, n.y - d.dy)) return false;
        }
        return true;
    }

    // The start must lie inside the grid.
    void setStartAndEnd(const _NODE& s, const _NODE& e) {
        start = s;
        end = e;
        openList.clear();
        closeList.clear();
        found = false;
        std::fill(openFlags.begin(), openFlags.end(), 0);
        std::fill(closeFlags.begin(), closeFlags.end(), 0);
        start.g = distance(start, start);
        start.h = distance(start, end);
        start.f = start.g + start.h;
        openList.push_back(start);
        openFlags[size_t(start.y) * w + start.x] = 1;
    }

    // Moves every node of minimum f, in open-list order, to out; the rest
    // keep their order (compacted in place).
    void getMinFromOpen(std::vector<_NODE>& out) {
        out.clear();
        if (openList.empty()) return;
        int minF = openList.front().f;
        for (const _NODE& n : openList) minF = std::min(minF, n.f);
        size_t keep = 0;
        for (size_t i = 0; i < openList.size(); ++i) {
            const _NODE& n = openList[i];
            if (n.f == minF) {
                out.push_back(n);
                openFlags[size_t(n.y) * w + n.x] = 0;
            } else {
                openList[keep++] = n;
            }
        }
        openList.resize(keep);
    }

    void doNeighborNode(int parentG, const DIRECTION& d, _NODE n) {
        size_t i = size_t(n.y) * w + n.x;
        if (!isValid(n, d) || closeFlags[i]) return;
        n.dx = d.dx;
        n.dy = d.dy;
        n.g = parentG + ((d.dx != 0 && d.dy != 0) ? kDiagonalCost : straightCost());
        n.h = distance(n, end);
        n.f = n.g + n.h;
        if (openFlags[i]) return;
        openList.push_back(n);
        openFlags[i] = 1;
        if (n.x == end.x && n.y == end.y) {
            closeList.push_back(n);
            closeFlags[i] = 1;
            found = true;
        }
    }

    void doNeighbors(const _NODE& node) {
        for (int k = diagonal ? 0 : 4; k < 8; ++k) {
            _NODE n;
            n.x = node.x + g_direct[k].dx;
            n.y = node.y + g_direct[k].dy;
            // Cells outside the grid are refused by isValid before any read.
            if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h) continue;
            doNeighborNode(node.g, g_direct[k], n);
        }
    }

    bool findPath() {
        found = false;
        passes = 0;
        std::vector<_NODE>& mins = m_mins;
        while (!found) {
            getMinFromOpen(mins);
            if (mins.empty()) break;
            ++passes;
            for (const _NODE& n : mins) {
                closeList.push_back(n);
                closeFlags[size_t(n.y) * w + n.x] = 1;
            }
            for (const _NODE& n : mins) doNeighbors(n);
        }
        return found;
    }

    void getFinalShortestPath(std::vector<engine::CCPoint>& points) {
        points.clear();
        if (closeList.empty()) return;
        std::vector<int>& parent = m_parent;
        parent.assign(size_t(w) * h, -1);
        for (const _NODE& n : closeList) {
            if (inBarrier(n.x, n.y)) continue;
            if (n.dx < -1 || n.dx > 1 || n.dy < -1 || n.dy > 1) continue;
            parent[size_t(n.y) * w + n.x] = (n.y - n.dy) * w + (n.x - n.dx);
        }
        int startIndex = start.y * w + start.x;
        int cell = closeList.back().y * w + closeList.back().x;
        std::vector<engine::CCPoint>& back = m_back;
        back.clear();
        back.push_back(engine::CCPoint(float(cell % w), float(h - cell / w - 1)));
        cell = parent[size_t(cell)];
        size_t guard = size_t(w) * h;
        while (cell >= 0 && cell != startIndex && guard-- > 0) {
            back.push_back(engine::CCPoint(float(cell % w), float(h - cell / w - 1)));
            cell = parent[size_t(cell)];
        }
        points.assign(back.rbegin(), back.rend());
    }

    std::vector<int> closeOrder() const {
        std::vector<int> out;
        for (const _NODE& n : closeList) out.push_back(n.y * w + n.x);
        return out;
    }

    int w = 0, h = 0;
    bool diagonal = true;
    bool found = false;
    size_t passes = 0;
    _NODE start, end;
    std::vector<uint8_t> barrier, openFlags, closeFlags;
    std::vector<_NODE> openList, closeList;

private:
    // Scratch reused by every pass and request.
    std::vector<_NODE> m_mins;
    std::vector<int> m_parent;
    std::vector<engine::CCPoint> m_back;
};

}  // namespace vorn_test
