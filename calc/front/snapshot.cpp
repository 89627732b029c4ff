#include "calc/front/snapshot.h"

#include <cstring>

#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/state.h"

namespace calc {

namespace {

// The section exists in every program, with or without statics of its own.
__attribute__((used)) CALC_PROGRAM_STATE uint8_t g_section_present = 0;

// Taken before main: the statics' initial values are in the program's image,
// and nothing runs on them before that.
void copy_into(std::vector<uint8_t>& to, const void* from, size_t n) {
    to.resize(n);
    if (n) copy_unchecked(to.data(), from, n);
}

std::vector<uint8_t> taken_at_load() {
    std::vector<uint8_t> v;
    copy_into(v, program_state(), program_state_size());
    return v;
}
const std::vector<uint8_t> g_at_load = taken_at_load();

}  // namespace

const std::vector<uint8_t>& program_state_at_load() { return g_at_load; }

void reset_program_state() {
    (void)g_section_present;
    if (!g_at_load.empty()) copy_unchecked(program_state(), g_at_load.data(), g_at_load.size());
}

void take_devices(std::vector<uint8_t>& devices, std::vector<uint8_t>& program) {
    copy_into(devices, layer_state(), layer_state_size());
    copy_into(program, program_state(), program_state_size());
}

void put_devices(const std::vector<uint8_t>& devices, const std::vector<uint8_t>& program) {
    if (devices.size() == layer_state_size() && !devices.empty())
        copy_unchecked(layer_state(), devices.data(), devices.size());
    if (program.size() == program_state_size() && !program.empty())
        copy_unchecked(program_state(), program.data(), program.size());
}

void take_snapshot(Snapshot& into) {
    copy_into(into.memory, mem, MEM_SIZE);
    take_devices(into.devices, into.program);
    fiber_save(into.fiber);
}

void put_snapshot(const Snapshot& from) {
    std::memcpy(mem, from.memory.data(), MEM_SIZE);
    put_devices(from.devices, from.program);
    fiber_load(from.fiber);
    deadline_changed();
}

}  // namespace calc
