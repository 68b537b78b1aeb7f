#include "model/BuiltPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// FindInsertIndex puts an entry placed by v after the last entry whose X is
// <= v, that is before the first position from which every X is > v. What
// decides is, for each position of the list, the least X from there to the
// end (its key; NaN never counts): the keys never fall along the list, and
// the entry goes before the first key that is not <= v.
std::vector<double> keysOf(std::span<const double> xs)
{
    std::vector<double> key(xs.size());
    double least = std::numeric_limits<double>::infinity();
    for (size_t i = xs.size(); i-- > 0;) {
        if (xs[i] < least)
            least = xs[i];
        key[i] = least;
    }
    return key;
}

// An entry placed by its own X keeps every key as it was and takes its own
// X as its key, so entries placed by their own X land as a stable merge:
// sorted stably by X, each before the first old key that is not <= its X.
Placement mergeByX(std::span<const double> listXs, std::span<const double> xs)
{
    Placement p;
    const size_t m = xs.size();
    p.positions.resize(m);
    std::span<const double> sorted = xs;
    std::vector<double> byX;
    if (!std::is_sorted(xs.begin(), xs.end())) {
        p.order.resize(m);
        std::iota(p.order.begin(), p.order.end(), size_t(0));
        std::stable_sort(p.order.begin(), p.order.end(), [&xs](size_t a, size_t b) { return xs[a] < xs[b]; });
        byX.resize(m);
        for (size_t j = 0; j < m; ++j)
            byX[j] = xs[p.order[j]];
        sorted = byX;
    }
    const std::vector<double> key = keysOf(listXs);
    size_t j = 0, at = 0;
    for (size_t i = 0; i < key.size(); ++i, ++at)
        for (; j < m && !(key[i] <= sorted[j]); ++j)
            p.positions[j] = qsizetype(at++);
    for (; j < m; ++j)
        p.positions[j] = qsizetype(at++);
    return p;
}

// The new entries in list order, as a tree by position (a treap) that also
// knows the least X under each node: the last new entry whose X is <= v is
// found in O(log n). Each new entry stands between two old ones (its gap:
// the number of old entries before it), and the gaps never fall along the
// list.
class NewEntries {
public:
    explicit NewEntries(size_t count) { m_nodes.reserve(count); }

    // Inserts entry number `size()` (its own X `x`) as FindInsertIndex
    // places it by `v`, when `oldBefore` old entries have an X <= v or stand
    // before one that has.
    void insert(double v, double x, qsizetype oldBefore)
    {
        qsizetype rank = 0, gap = oldBefore;
        const auto [last, node] = lastAtMost(v);
        if (last >= 0 && m_nodes[size_t(node)].gap >= oldBefore) {
            // Right after that new entry, which stands after every old one <= v.
            rank = last + 1;
            gap = m_nodes[size_t(node)].gap;
        } else {
            // Right after the last old entry <= v, before the new ones there (all > v).
            rank = firstInGap(oldBefore);
        }
        const qint32 added = qint32(m_nodes.size());
        m_seed ^= m_seed << 13;
        m_seed ^= m_seed >> 17;
        m_seed ^= m_seed << 5;
        m_nodes.push_back(Node { x, x, gap, -1, -1, 1, m_seed });
        m_root = insertAt(m_root, rank, added);
    }

    // The entries in list order, with their positions in the list.
    Placement placement() const
    {
        Placement p;
        p.positions.reserve(m_nodes.size());
        p.order.reserve(m_nodes.size());
        std::vector<qint32> path;
        for (qint32 t = m_root; t >= 0 || !path.empty();) {
            for (; t >= 0; t = m_nodes[size_t(t)].left)
                path.push_back(t);
            t = path.back();
            path.pop_back();
            p.positions.push_back(qsizetype(p.order.size()) + m_nodes[size_t(t)].gap);
            p.order.push_back(size_t(t));
            t = m_nodes[size_t(t)].right;
        }
        return p;
    }

private:
    struct Node {
        double x, least; // least: of the subtree, NaN when none counts
        qsizetype gap;
        qint32 left, right, size;
        quint32 priority;
    };

    qint32 sizeOf(qint32 t) const { return t < 0 ? 0 : m_nodes[size_t(t)].size; }
    double leastOf(qint32 t) const
    {
        return t < 0 ? std::numeric_limits<double>::quiet_NaN() : m_nodes[size_t(t)].least;
    }
    void pull(qint32 t)
    {
        Node &n = m_nodes[size_t(t)];
        n.size = 1 + sizeOf(n.left) + sizeOf(n.right);
        n.least = std::fmin(n.x, std::fmin(leastOf(n.left), leastOf(n.right)));
    }
    // The first k entries of t into a, the rest into b.
    void split(qint32 t, qsizetype k, qint32 &a, qint32 &b)
    {
        if (t < 0) {
            a = b = -1;
            return;
        }
        Node &n = m_nodes[size_t(t)];
        if (sizeOf(n.left) < k) {
            split(n.right, k - sizeOf(n.left) - 1, n.right, b);
            a = t;
        } else {
            split(n.left, k, a, n.left);
            b = t;
        }
        pull(t);
    }
    // Node `added` put in at `rank` of t, in one descent: where its priority
    // takes the place, the rest is split under it.
    qint32 insertAt(qint32 t, qsizetype rank, qint32 added)
    {
        Node &a = m_nodes[size_t(added)];
        if (t < 0 || a.priority > m_nodes[size_t(t)].priority) {
            split(t, rank, a.left, a.right);
            pull(added);
            return added;
        }
        Node &n = m_nodes[size_t(t)];
        const qsizetype before = sizeOf(n.left);
        if (rank <= before)
            n.left = insertAt(n.left, rank, added);
        else
            n.right = insertAt(n.right, rank - before - 1, added);
        pull(t);
        return t;
    }
    // The rank and node of the last entry whose X is <= v, or -1.
    std::pair<qsizetype, qint32> lastAtMost(double v) const
    {
        qsizetype before = 0;
        for (qint32 t = m_root; t >= 0;) {
            const Node &n = m_nodes[size_t(t)];
            if (n.right >= 0 && m_nodes[size_t(n.right)].least <= v) {
                before += sizeOf(n.left) + 1;
                t = n.right;
            } else if (n.x <= v) {
                return { before + sizeOf(n.left), t };
            } else {
                t = n.left;
            }
        }
        return { -1, -1 };
    }
    // The rank of the first entry whose gap is >= g (the count if none).
    qsizetype firstInGap(qsizetype g) const
    {
        qsizetype before = 0, found = sizeOf(m_root);
        for (qint32 t = m_root; t >= 0;) {
            const Node &n = m_nodes[size_t(t)];
            if (n.gap >= g) {
                found = before + sizeOf(n.left);
                t = n.left;
            } else {
                before += sizeOf(n.left) + 1;
                t = n.right;
            }
        }
        return found;
    }

    std::vector<Node> m_nodes;
    qint32 m_root = -1;
    quint32 m_seed = 2463534242u;
};

// Puts the entries in as placed, entry k carrying record ids[k].
void insertPlaced(PointList &list, const Placement &p, std::vector<double> xs, std::vector<double> ys,
    std::vector<PointId> ids, const PointStamp &stamp)
{
    if (!p.order.empty()) {
        const auto arranged = [&p](auto &column) {
            std::remove_reference_t<decltype(column)> out(p.order.size());
            for (size_t j = 0; j < out.size(); ++j)
                out[j] = column[p.order[j]];
            column = std::move(out);
        };
        arranged(xs);
        arranged(ys);
        arranged(ids);
    }
    std::vector<qint32> colours(xs.size(), stamp.color);
    list.insertSorted(p.positions,
        PointList::fromColumns(std::move(xs), std::move(ys), std::move(colours), std::move(ids), stamp.texts()));
}

} // namespace

Placement placeOneByOne(std::span<const double> listXs, std::span<const double> place, std::span<const double> xs)
{
    Q_ASSERT(place.size() == xs.size());
    bool byOwnX = true;
    for (size_t k = 0; k < xs.size() && byOwnX; ++k)
        byOwnX = place[k] == xs[k]; // and not NaN, which goes before everything
    if (byOwnX)
        return mergeByX(listXs, xs);
    const std::vector<double> key = keysOf(listXs);
    NewEntries entries(xs.size());
    for (size_t k = 0; k < xs.size(); ++k) {
        const double v = place[k];
        const qsizetype oldBefore
            = std::partition_point(key.begin(), key.end(), [v](double least) { return least <= v; }) - key.begin();
        entries.insert(v, xs[k], oldBefore);
    }
    return entries.placement();
}

void insertBuilt(PointList &list, BuiltPoints built, const PointStamp &stamp)
{
    const size_t m = built.x.size();
    if (m == 0)
        return;
    std::vector<PointId> ids(m);
    std::iota(ids.begin(), ids.end(), newPointIds(qsizetype(m)));
    const auto ascending = [&xs = built.x] {
        for (size_t k = 1; k < xs.size(); ++k)
            if (!(xs[k - 1] <= xs[k]))
                return false;
        return xs[0] == xs[0]; // and none is NaN
    };
    if (list.isEmpty() && ascending()) { // they stand as they were made: the columns are the list
        std::vector<qint32> colours(m, stamp.color);
        list = PointList::fromColumns(
            std::move(built.x), std::move(built.y), std::move(colours), std::move(ids), stamp.texts());
        return;
    }
    const Placement p = placeOneByOne(list.xs(), built.x, built.x);
    insertPlaced(list, p, std::move(built.x), std::move(built.y), std::move(ids), stamp);
}

void insertBuiltTwice(PointList &list, BuiltPoints built, const PointStamp &stamp)
{
    const size_t m = built.x.size();
    if (m == 0)
        return;
    std::vector<double> place(2 * m), xs(2 * m), ys(2 * m);
    std::vector<PointId> ids(2 * m);
    const PointId first = newPointIds(qsizetype(m));
    for (size_t k = 0; k < m; ++k) {
        place[2 * k] = built.x[k];
        place[2 * k + 1] = built.y[k];
        xs[2 * k] = xs[2 * k + 1] = built.x[k];
        ys[2 * k] = ys[2 * k + 1] = built.y[k];
        ids[2 * k] = ids[2 * k + 1] = first + PointId(k);
    }
    const Placement p = placeOneByOne(list.xs(), place, xs);
    insertPlaced(list, p, std::move(xs), std::move(ys), std::move(ids), stamp);
}
