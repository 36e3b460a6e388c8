#include "core/base/NodeHelpers.h"

#include <climits>
#include <cmath>
#include <vector>

#include "engine/scene/CCNode.h"

using engine::CCNode;

namespace {

// The chain from the root down to the node, so the values can be combined
// in the order of the recursive definition without recursing (deep chains
// cannot exhaust the stack).
class Chain {
public:
    explicit Chain(const CCNode* node) {
        for (const CCNode* n = node; n; n = n->getParent()) {
            if (m_count < kInline) m_inline[m_count] = n;
            else m_more.push_back(n);
            ++m_count;
        }
    }
    size_t size() const { return m_count; }
    // 0 is the root.
    const CCNode* fromRoot(size_t i) const { return at(m_count - 1 - i); }

private:
    const CCNode* at(size_t fromNode) const {
        return fromNode < kInline ? m_inline[fromNode] : m_more[fromNode - kInline];
    }
    static const size_t kInline = 32;
    const CCNode* m_inline[kInline];
    std::vector<const CCNode*> m_more;
    size_t m_count = 0;
};

template <class Get>
float scaleProduct(const CCNode* node, Get get) {
    Chain chain(node);
    float product = 1.0f;
    for (size_t i = 0; i < chain.size(); ++i) product = get(chain.fromRoot(i)) * product;
    return product;
}

int truncateDegrees(float sum) {
    if (std::isnan(sum)) return 0;
    if (sum >= 2147483648.0f) return INT_MAX;
    if (sum <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(sum);  // towards zero
}

}  // namespace

float getScreenScaleX(const CCNode* node) {
    return scaleProduct(node, [](const CCNode* n) { return n->getScaleX(); });
}

float getScreenScaleY(const CCNode* node) {
    return scaleProduct(node, [](const CCNode* n) { return n->getScaleY(); });
}

int getScreenRotaion(const CCNode* node) {
    Chain chain(node);
    int degrees = 0;
    for (size_t i = 0; i < chain.size(); ++i)
        degrees = truncateDegrees(static_cast<float>(degrees) + chain.fromRoot(i)->getRotation());
    return degrees;
}
