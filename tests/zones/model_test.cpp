// Thousands of random creates, resizes, deletes and writes in several zones,
// against a plain model: per zone, a sorted map of name to data bytes. After
// every step the result, the files, their order and contents, the directory
// and the image check must all agree.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/zones/fixture.h"

using namespace zt;

namespace {

using Zone = std::map<std::string, std::vector<uint8_t>>;

uint16_t overhead(uint8_t zone) { return zone == 1 ? 24 : 14; }

struct Model {
    std::map<uint8_t, Zone> zones;
    uint32_t stored = 0;  // bytes of all files, the pad included
};

void expect_matches(const Model& m, int step) {
    SCOPED_TRACE("after step " + std::to_string(step));
    ASSERT_EQ(calc::check_storage(calc::mem), "");
    ASSERT_EQ(end_of_files(), S + m.stored);
    for (uint8_t zone = 1; zone <= 15; zone++) {
        auto it = m.zones.find(zone);
        const Zone empty;
        const Zone& files = it == m.zones.end() ? empty : it->second;
        ASSERT_EQ(zone_count(zone), files.size()) << "zone " << int(zone);
        ZoneFileInfo info;
        int r = b_findfirst(&info, zone);
        for (const auto& [name, data] : files) {
            ASSERT_EQ(r, 1) << "zone " << int(zone) << " before " << name;
            ASSERT_EQ(std::string(info.name), name);
            ASSERT_EQ(info.data_len, data.size());
            std::vector<uint8_t> got(data.size());
            ASSERT_EQ(read_mem_zone(&info, got.data(), 0, uint16_t(got.size())), got.size());
            ASSERT_EQ(got, data) << name;
            r = b_findnext(&info);
        }
        ASSERT_NE(r, 1) << "zone " << int(zone) << " has more files than the model";
    }
}

TEST(Model, RandomChangesAgreeWithASortedMap) {
    // A zone-0 file puts zone 1 at 0x1FF00, so that the directory's addresses
    // keep crossing 0x20000 up and down; a low limit makes room run out now and
    // then.
    const uint16_t pad = 0x1FF00 - S;
    lay_out({{0, "PAD", pad, 0x5A}});
    const uint32_t room = pad + 8000;
    put3(DIR + 96, S + room);

    Model m;
    m.stored = pad;
    std::mt19937 rng(20240611);
    std::vector<std::string> names;
    const char letters[] = {'A', 'B', 'C', 'a', 'z', '\xE9'};
    for (int n = 0; n < 24; n++) {
        std::string s;
        int len = 1 + int(rng() % 8);
        for (int j = 0; j < len; j++) s += letters[rng() % sizeof letters];
        names.push_back(s);
    }
    names.push_back("A");
    names.push_back("AA");
    names.push_back("AAAAAAAA");
    const uint8_t zones[] = {1, 2, 3, 15};

    std::map<int16_t, int> results;
    bool below = false, above = false;  // the end on both sides of 0x20000
    for (int step = 1; step <= 3000; step++) {
        uint8_t zone = zones[rng() % 4];
        const std::string& name = names[rng() % names.size()];
        Zone& files = m.zones[zone];
        auto it = files.find(name);
        bool exists = it != files.end();
        uint32_t kind = rng() % 10;
        SCOPED_TRACE("step " + std::to_string(step) + " zone " + std::to_string(zone) + " name " + name);

        if (kind == 9) {
            // Write some bytes into an existing file through a fresh record.
            if (!exists) continue;
            ZoneFileInfo info;
            ASSERT_EQ(search_mem_zone(zone, name.c_str(), &info), int32_t(it->second.size() + overhead(zone)));
            std::vector<uint8_t> bytes(1 + rng() % 40);
            for (auto& b : bytes) b = uint8_t(rng());
            uint16_t position = uint16_t(rng() % (it->second.size() + 2));
            uint16_t n = write_mem_zone(&info, bytes.data(), position, uint16_t(bytes.size()));
            size_t fits = position < it->second.size() ? std::min(bytes.size(), it->second.size() - position) : 0;
            ASSERT_EQ(n, fits);
            for (size_t j = 0; j < fits; j++) it->second[position + j] = bytes[j];
            expect_matches(m, step);
            if (HasFatalFailure()) return;
            continue;
        }

        int16_t mode = 0;
        if (kind >= 4 && kind < 7) {
            mode = 3;
        } else if (kind >= 7) {
            const int16_t resizing[] = {1, 2, 5, 7, -1, 100};
            mode = resizing[rng() % 6];
        }
        uint16_t size = uint16_t(overhead(zone) + (rng() % 8 == 0 ? rng() % 3000 : rng() % 120));

        int16_t expect;
        uint16_t old = exists ? uint16_t(it->second.size() + overhead(zone)) : 0;
        if (mode == 3) {
            expect = exists || files.empty() ? 0 : -1;
        } else if (S + m.stored + size > S + room) {
            expect = -2;
        } else if (exists) {
            expect = size == old ? 0 : mode == 0 ? -1 : 0;
        } else {
            expect = 0;
        }

        auto before = snapshot();
        int16_t r = create_mem_zone(zone, name.c_str(), size, mode);
        ASSERT_EQ(r, expect) << "mode " << mode << " size " << size;
        results[r]++;
        (end_of_files() < 0x20000 ? below : above) = true;
        bool changes = expect == 0 && (mode == 3 ? exists : !(exists && size == old));
        if (!changes) {
            ASSERT_TRUE(same_as(before));
            if (files.empty()) m.zones.erase(zone);
            continue;
        }
        if (mode == 3) {
            m.stored -= old;
            files.erase(it);
        } else if (exists) {
            m.stored = m.stored - old + size;
            it->second.resize(size - overhead(zone), 0);
        } else {
            m.stored += size;
            files[name] = std::vector<uint8_t>(size - overhead(zone), 0);
        }
        if (files.empty()) m.zones.erase(zone);
        expect_matches(m, step);
        ASSERT_EQ(std::memcmp(calc::mem + DIR + 91, calc::mem + DIR + 15, 3), 0);
        if (HasFatalFailure()) return;
    }
    // The run went through every outcome and across the carry.
    EXPECT_GT(results[0], 0);
    EXPECT_GT(results[-1], 0);
    EXPECT_GT(results[-2], 0);
    EXPECT_TRUE(below && above);
}

}  // namespace
