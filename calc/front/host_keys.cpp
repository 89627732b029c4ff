#include "calc/front/host_keys.h"

#include <algorithm>

namespace calc {

namespace {
// Room for more sources than a person can hold at once: no event allocates.
constexpr size_t ROOM = 64;

uint8_t bit(KeyPos k) { return uint8_t(0x80 >> k.col); }
bool valid(KeyPos k) { return k.row < MATRIX_ROWS && k.col < 8; }
HostId latch_id(KeyPos k) { return {HostKind::LATCH, k.row * 8 + k.col}; }
}  // namespace

HostKeys::HostKeys() {
    entries_.reserve(ROOM);
    before_.reserve(ROOM);
    scratch_.reserve(ROOM);
}

void HostKeys::reset() {
    entries_.clear();
    frozen_ = false;
    for (uint8_t r = 0; r < MATRIX_ROWS; r++)
        for (uint8_t c = 0; c < 8; c++)
            if (applied_[r] & bit({r, c})) key_set(SRC_HOST, {r, c}, false);
    std::fill(std::begin(applied_), std::end(applied_), uint8_t(0));
}

void HostKeys::press(HostId id, KeyPos k, ns_t /*now*/) {
    if (!valid(k)) return;
    for (Entry& e : entries_)
        if (e.id == id && e.key.row == k.row && e.key.col == k.col) {
            e.down = true;  // a repeat, or pressed again while its tap waits: held on
            apply();
            return;
        }
    entries_.push_back({id, k, true, false, 0});
    apply();
}

template <class Of>
void HostKeys::release_where(Of of, ns_t now) {
    bool changed = false;
    for (Entry& e : entries_)
        if (of(e.id) && e.down) {
            e.down = false;
            e.let_go = now;
            changed = true;
        }
    if (!changed) return;
    // A key whose row was read while it was held goes at once.
    std::erase_if(entries_, [](const Entry& e) { return !e.down && e.seen; });
    apply();
}

void HostKeys::release(HostId id, ns_t now) {
    release_where([&](const HostId& e) { return e == id; }, now);
}

void HostKeys::release_kind(HostKind kind, ns_t now) {
    release_where([&](const HostId& e) { return e.kind == kind; }, now);
}

bool HostKeys::toggle_latch(KeyPos k, ns_t now) {
    if (!valid(k)) return false;
    if (latched(k)) {
        release(latch_id(k), now);
        return false;
    }
    press(latch_id(k), k, now);
    return true;
}

bool HostKeys::latched(KeyPos k) const { return valid(k) && holds(latch_id(k)); }

bool HostKeys::holds(HostId id) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id && e.down; });
}

void HostKeys::rows_read(uint16_t select) {
    bool gone = false;
    for (Entry& e : entries_)
        if (select & (1u << e.key.row)) {
            e.seen = true;
            gone = gone || !e.down;
        }
    if (!gone) return;
    std::erase_if(entries_, [](const Entry& e) { return !e.down && e.seen; });
    apply();
}

void HostKeys::expire(ns_t now) {
    size_t before = entries_.size();
    std::erase_if(entries_, [&](const Entry& e) { return !e.down && now - e.let_go >= TAP_HOLD_NS; });
    if (entries_.size() != before) apply();
}

ns_t HostKeys::next_expiry() const {
    ns_t t = INT64_MAX;
    for (const Entry& e : entries_)
        if (!e.down) t = std::min(t, e.let_go + TAP_HOLD_NS);
    return t;
}

bool HostKeys::waits_for_reads() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.seen; });
}

void HostKeys::set_frozen(bool frozen) {
    if (frozen && !frozen_) before_ = entries_;
    if (!frozen && frozen_) thaw();
    frozen_ = frozen;
    apply();
}

// The sources as the freeze leaves them: each as it was before, unless it is
// held now (pressed now) or was held before and is let go now (let go now).
void HostKeys::thaw() {
    auto find = [](const std::vector<Entry>& in, const Entry& e) -> const Entry* {
        for (const Entry& x : in)
            if (x.id == e.id && x.key.row == e.key.row && x.key.col == e.key.col) return &x;
        return nullptr;
    };
    scratch_.clear();
    for (const Entry& b : before_) {
        const Entry* n = find(entries_, b);
        Entry e = b;
        if (n && n->down) {
            e.down = true;
        } else if (b.down) {
            // Let go during the freeze: gone at once if its row was read while
            // it was held, else it waits for a read as a tap does. (A source
            // whose row was read is gone from the sources already.)
            if (!n) continue;
            e.down = false;
            e.let_go = n->let_go;
        }
        scratch_.push_back(e);
    }
    for (const Entry& n : entries_)
        if (n.down && !find(before_, n)) scratch_.push_back({n.id, n.key, true, false, 0});
    entries_.swap(scratch_);
    std::erase_if(entries_, [](const Entry& e) { return !e.down && e.seen; });
}

// Bring the matrix to what the sources hold, one key_set per key that changes.
void HostKeys::apply() {
    if (frozen_) return;
    uint8_t want[MATRIX_ROWS]{};
    for (const Entry& e : entries_) want[e.key.row] |= bit(e.key);
    for (uint8_t r = 0; r < MATRIX_ROWS; r++) {
        uint8_t diff = uint8_t(want[r] ^ applied_[r]);
        if (!diff) continue;
        for (uint8_t c = 0; c < 8; c++)
            if (diff & bit({r, c})) key_set(SRC_HOST, {r, c}, (want[r] & bit({r, c})) != 0);
        applied_[r] = want[r];
    }
}

}  // namespace calc
