// The ring of bench/fsm_machine_bench.cpp in Boost.MSM: 40 states, the
// event Next moving state i to state i + 1 (the last to the first).
// More than 20 rows need the libraries' own limits raised.
#define BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS
#define BOOST_MPL_LIMIT_VECTOR_SIZE 50
#define BOOST_MPL_LIMIT_MAP_SIZE 50
#define FUSION_MAX_VECTOR_SIZE 50
#define FUSION_MAX_SET_SIZE 50
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
// Boost 1.74's MSM still includes headers the library itself marks as
// deprecated; the note it prints is about Boost, not this program.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include "bench/fsm_machine_bench_msm.h"

#include <boost/mpl/vector/vector50.hpp>
#include <boost/msm/back/state_machine.hpp>
#include <boost/msm/front/state_machine_def.hpp>
#include <utility>

namespace {

constexpr int kStates = 40;

struct NEXT {};

template <int N>
struct RING_STATE : boost::msm::front::state<> {
};

struct RING_DEF : boost::msm::front::state_machine_def<RING_DEF> {
    using initial_state = RING_STATE<0>;
    template <size_t... I>
    static boost::mpl::vector40<_row<RING_STATE<int(I)>, NEXT, RING_STATE<int((I + 1) % kStates)>>...>
        Rows(std::index_sequence<I...>);
    using transition_table = decltype(Rows(std::make_index_sequence<kStates>()));
};

}   // namespace

struct benchBOOST_RING::MACHINE : boost::msm::back::state_machine<RING_DEF> {};

benchBOOST_RING::benchBOOST_RING() : m_machine(std::make_unique<MACHINE>()) { m_machine->start(); }

benchBOOST_RING::~benchBOOST_RING() = default;

void benchBOOST_RING::Next() { m_machine->process_event(NEXT()); }

int benchBOOST_RING::Current() const { return m_machine->current_state()[0]; }
