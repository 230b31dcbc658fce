// The kit's event system: projects loaded through the file callbacks, the
// category tree under "master", the banks the events need, the playbacks of
// each event and the update that ends, moves and reports them.
#include "platform/audio/plt_audio.h"
#include "platform/audio/plt_audio_internal.h"
#include "platform/audio/plt_audio_voice.h"

#include <functional>
#include <thread>

namespace {

// Projects are text files of at most 16 MB.
constexpr unsigned kMaxProjectSize = 16u << 20;

// Hashes the id to a plain number that can be stored and compared for equality.
uint64_t ThisThread() { return uint64_t(std::hash<std::thread::id>()(std::this_thread::get_id())); }

}   // namespace

pltAUDIO_EVENT_SYSTEM::pltAUDIO_EVENT_SYSTEM()
{
    // The root exists from construction and has no parent, which is what ends the upward walks
    // over the categories.
    m_master = std::make_unique<pltAUDIO_EVENT_CATEGORY>();
    m_master->m_system = this;
    m_master->m_name = "master";
}

// Release returns at once when it has already run, so calling it before destruction does no harm.
pltAUDIO_EVENT_SYSTEM::~pltAUDIO_EVENT_SYSTEM() { Release(); }

// Before Init no thread is bound yet, so any thread passes.
bool pltAUDIO_EVENT_SYSTEM::OnThread() const { return !m_initialised || ThisThread() == m_threadId; }

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::Init(int maxVoices, pltAUDIO_OUTPUT output)
{
    if (m_initialised)
        return pltAUDIO_ERR_INVALID_PARAM;
    pltAUDIO_RESULT r = m_system.Init(maxVoices, output);
    if (r != pltAUDIO_OK)
        return r;
    // The calling thread becomes the one that Update, Load and GetInstance accept.
    m_threadId = ThisThread();
    m_initialised = true;
    // Gives the first Update a starting point, so that it does not count the time before Init.
    m_lastUpdateClock = m_system.Clock();
    return pltAUDIO_OK;
}

void pltAUDIO_EVENT_SYSTEM::Release()
{
    if (!m_initialised)
        return;
    // Projects go first: unloading releases their voices, whose streams may read from the banks
    // cleared next. Callbacks of reserved events still run here.
    while (!m_projects.empty())
        UnloadProject(m_projects.back().get());
    m_banks.clear();
    // The DSP units go with the output.
    std::vector<pltAUDIO_EVENT_CATEGORY*> pending{m_master.get()};
    // The categories themselves stay, with their volumes, and only drop their pointers to the
    // units. The list stands in for recursion over the tree.
    while (!pending.empty()) {
        pltAUDIO_EVENT_CATEGORY* c = pending.back();
        pending.pop_back();
        c->m_group.m_dsps.clear();
        for (auto& child : c->m_children)
            pending.push_back(child.get());
    }
    m_system.Close();
    m_initialised = false;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::Update()
{
    if (!m_initialised || !OnThread())
        return pltAUDIO_ERR_INVALID_PARAM;
    uint64_t clock = m_system.Clock();
    // Time comes from the audio clock, counted in frames: 1600 frames at 48000 Hz are about 0.033
    // seconds.
    float seconds = float(clock - m_lastUpdateClock) / float(m_system.Rate());
    m_lastUpdateClock = clock;
    // Voices are placed again only when a listener moved.
    bool listenersMoved = m_listenerSerial != m_system.ListenerSerial();
    m_listenerSerial = m_system.ListenerSerial();
    // Copies of the lists: a callback may stop or start events.
    std::vector<pltAUDIO_EVENT*> active;
    for (auto& project : m_projects)
        for (auto& group : project->m_allGroups)
            for (auto& templ : group->m_events)
                for (auto& instance : templ->m_instances)
                    if (instance->m_reserved)
                        active.push_back(instance.get());
    for (pltAUDIO_EVENT* e : active) {
        // A callback earlier in this loop may have stopped this event.
        if (!e->m_reserved)
            continue;
        for (auto& p : e->m_parameters)
            if (p->m_velocity != 0)
                p->SetValue(p->m_value + p->m_velocity * seconds);
        if (e->m_startPending && e->m_voice) {
            // Cleared before the callback: if the callback starts the event again, the flag it
            // sets survives and the next Update reports that start too.
            e->m_startPending = false;
            if (e->m_callback) {
                const pltAUDIO_BANK* bank = nullptr;
                bool streamed = BankStreamed(*e->m_group->m_project, e->m_def->bank);
                if (NeedBank(e->m_def->bank, streamed, false, &bank) == pltAUDIO_OK) {
                    int index = bank->Find(e->m_def->sample);
                    if (index >= 0) {
                        const pltAUDIO_SAMPLE_INFO& s = bank->samples[size_t(index)];
                        // Lives on the stack and its name points into the bank, so the callback
                        // must copy what it wants to keep.
                        pltAUDIO_SOUNDDEF_INFO info;
                        info.name = s.name.c_str();
                        info.lengthMs = int(uint64_t(s.frames) * 1000 / s.rate);
                        info.looping = e->m_def->loop || (e->m_def->sustain && !e->m_keyedOff);
                        e->m_callback(e, pltAUDIO_CALLBACK_SOUNDDEF_START, const_cast<char*>(info.name), &info,
                                      e->m_callbackData);
                    }
                }
            }
        }
        // The start callback just made may have stopped the event, so the flag is checked again.
        if (!e->m_reserved)
            continue;
        // An ended event frees its voice here and not before, so Update has to run for voices to
        // come back. Events that are not 3D do not depend on the listeners and are not placed
        // again.
        if (e->m_started && e->m_voice && pltAudioVoiceEnded(e->m_voice))
            e->Release(pltAUDIO_CALLBACK_FINISHED);
        else if (listenersMoved && e->m_def->is3D)
            e->ApplyPosition();
    }
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::Load(const char* name, pltAUDIO_EVENT_PROJECT** project)
{
    *project = nullptr;
    if (!m_initialised || !OnThread() || !name || !*name)
        return pltAUDIO_ERR_INVALID_PARAM;
    std::string fileName = std::string(name) + ".sprj";
    std::vector<uint8_t> bytes;
    pltAUDIO_RESULT r = pltAudioReadWholeFile(m_system.Files(), fileName, &bytes);
    if (r != pltAUDIO_OK) {
        m_lastError = "project " + fileName + ": " + pltAudioResultText(r);
        return r;
    }
    if (bytes.size() > kMaxProjectSize) {
        m_lastError = "project " + fileName + ": larger than 16 MB";
        return pltAUDIO_ERR_BAD_DATA;
    }
    pltAUDIO_PROJECT_DESC desc;
    std::string text(bytes.begin(), bytes.end());
    if (!pltAudioParseProject(fileName, text, &desc, &m_lastError))
        return pltAUDIO_ERR_BAD_DATA;
    // A name can be loaded once; loading it again needs an UnloadProject first.
    for (auto& p : m_projects)
        if (p->m_name == name) {
            m_lastError = "project " + fileName + ": already loaded";
            return pltAUDIO_ERR_INVALID_PARAM;
        }
    // The project is built aside and joins the list at the end, so the lists of the other projects
    // are not touched while it is being filled.
    auto p = std::make_unique<pltAUDIO_EVENT_PROJECT>();
    p->m_system = this;
    p->m_name = name;
    // Two lists kept in step: BankStreamed finds the name in one and reads the flag at the same
    // index in the other.
    for (const auto& [bank, streamed] : desc.banks) {
        p->m_banks.push_back(bank);
        p->m_bankStreamed.push_back(streamed);
    }
    // Categories join the one tree under master.
    for (const std::string& path : desc.categories) {
        pltAUDIO_EVENT_CATEGORY* parent = m_master.get();
        // "sfx/guns" splits into the parent path "sfx" and the leaf "guns". A path without a slash
        // goes directly under master.
        size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            GetCategory(path.substr(0, slash).c_str(), &parent);
        std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
        // Projects share categories by path. One that exists already is used as it is, with its
        // current volume, pitch and units.
        bool known = false;
        for (auto& c : parent->m_children)
            known = known || c->m_name == leaf;
        if (!known) {
            auto c = std::make_unique<pltAUDIO_EVENT_CATEGORY>();
            c->m_system = this;
            c->m_parent = parent;
            // The channel groups mirror the category tree; CollectDSPs climbs by this link, so
            // both parents must be set together.
            c->m_group.m_parent = &parent->m_group;
            c->m_name = leaf;
            parent->m_children.push_back(std::move(c));
        }
    }
    for (const auto& g : desc.groups) {
        auto group = std::make_unique<pltAUDIO_EVENT_GROUP>();
        group->m_project = p.get();
        group->m_name = g.name;
        pltAUDIO_EVENT_GROUP* parent = nullptr;
        // Only groups made so far are searched, so a parent has to be listed before its children.
        // A group without a match becomes a top group.
        for (auto& other : p->m_allGroups)
            if (other->m_name == g.parent)
                parent = other.get();
        (parent ? parent->m_groups : p->m_topGroups).push_back(group.get());
        p->m_allGroups.push_back(std::move(group));
    }
    for (auto& e : desc.events) {
        // Each definition has its own allocation, because templates and instances keep plain
        // pointers to it while the list grows.
        p->m_defs.push_back(std::make_unique<pltAUDIO_EVENT_DEF>(std::move(e.def)));
        pltAUDIO_EVENT_GROUP* group = nullptr;
        for (auto& g : p->m_allGroups)
            if (g->m_name == e.group)
                group = g.get();
        // The template carries the settings that instances start from; GetInstance makes the ones
        // that play.
        auto templ = std::make_unique<pltAUDIO_EVENT>();
        templ->m_system = this;
        templ->m_group = group;
        templ->m_def = p->m_defs.back().get();
        GetCategory(templ->m_def->category.c_str(), &templ->m_category);
        templ->Reset();
        for (const std::string& name : templ->m_def->parameters) {
            auto parameter = std::make_unique<pltAUDIO_EVENT_PARAMETER>();
            parameter->m_event = templ.get();
            parameter->m_name = name;
            templ->m_parameters.push_back(std::move(parameter));
        }
        group->m_events.push_back(std::move(templ));
    }
    m_projects.push_back(std::move(p));
    *project = m_projects.back().get();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::GetNumProjects(int* count) const
{
    *count = int(m_projects.size());
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::GetProjectByIndex(int index, pltAUDIO_EVENT_PROJECT** project)
{
    *project = nullptr;
    if (index < 0 || index >= int(m_projects.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    *project = m_projects[size_t(index)].get();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::UnloadProject(pltAUDIO_EVENT_PROJECT* project)
{
    for (size_t i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].get() != project)
            continue;
        // Reserved instances are released before the erase destroys them, so their voices return
        // and their callbacks can still use the event. Categories and banks are shared and stay
        // loaded.
        for (auto& group : project->m_allGroups)
            for (auto& templ : group->m_events)
                for (auto& instance : templ->m_instances)
                    if (instance->m_reserved)
                        instance->Release(pltAUDIO_CALLBACK_FINISHED);
        m_projects.erase(m_projects.begin() + long(i));
        return pltAUDIO_OK;
    }
    return pltAUDIO_ERR_INVALID_PARAM;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::GetCategory(const char* name, pltAUDIO_EVENT_CATEGORY** category)
{
    *category = nullptr;
    if (!name)
        return pltAUDIO_ERR_INVALID_PARAM;
    std::string path = name;
    pltAUDIO_EVENT_CATEGORY* at = m_master.get();
    // "master" alone names the root. Other paths start below it and leave it out, as in
    // "sfx/guns".
    if (path != "master") {
        size_t start = 0;
        // Each round takes one part of the path and steps down to the child of that name. A part
        // without a match sets the position to null, which ends the walk as not found.
        while (at && start <= path.size()) {
            size_t slash = path.find('/', start);
            std::string leaf = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            pltAUDIO_EVENT_CATEGORY* next = nullptr;
            for (auto& c : at->m_children)
                if (c->m_name == leaf)
                    next = c.get();
            at = next;
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
    }
    *category = at;
    return at ? pltAUDIO_OK : pltAUDIO_ERR_NOT_FOUND;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::StopAllEvents()
{
    m_system->StopCategory(this);
    return pltAUDIO_OK;
}

void pltAUDIO_EVENT_SYSTEM::StopCategory(const pltAUDIO_EVENT_CATEGORY* category)
{
    // Collected first and stopped afterwards, because Stop runs callbacks that may change the
    // lists being walked.
    std::vector<pltAUDIO_EVENT*> stop;
    for (auto& project : m_projects)
        for (auto& group : project->m_allGroups)
            for (auto& templ : group->m_events)
                for (auto& instance : templ->m_instances) {
                    bool below = false;
                    // Climbs from the event's category to the root, so events in subcategories are
                    // stopped as well. For master this takes in all reserved events.
                    for (const pltAUDIO_EVENT_CATEGORY* c = instance->m_category; c && !below; c = c->m_parent)
                        below = c == category;
                    if (instance->m_reserved && below)
                        stop.push_back(instance.get());
                }
    for (pltAUDIO_EVENT* e : stop)
        e->Stop(true);
}

void pltAUDIO_EVENT_SYSTEM::CategoryChanged()
{
    for (auto& project : m_projects)
        for (auto& group : project->m_allGroups)
            for (auto& templ : group->m_events)
                for (auto& instance : templ->m_instances)
                    instance->ApplyGain();
}

bool pltAUDIO_EVENT_SYSTEM::BankStreamed(const pltAUDIO_EVENT_PROJECT& project, const std::string& bank) const
{
    // A bank that the project does not list counts as held in memory.
    for (size_t i = 0; i < project.m_banks.size(); ++i)
        if (project.m_banks[i] == bank)
            return project.m_bankStreamed[i];
    return false;
}

pltAUDIO_EVENT_SYSTEM::BANK_ENTRY* pltAUDIO_EVENT_SYSTEM::FindBank(const std::string& name)
{
    for (auto& b : m_banks)
        if (b->name == name)
            return b.get();
    return nullptr;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::NeedBank(const std::string& name, bool streamed, bool decoded,
                                                const pltAUDIO_BANK** out)
{
    *out = nullptr;
    BANK_ENTRY* entry = FindBank(name);
    // An entry will do if it holds the samples, if only the table is wanted, or if the bank is
    // streamed and so never holds samples. What remains is a table whose samples are now needed.
    if (entry && (entry->decoded || !decoded || entry->streamed)) {
        *out = &entry->bank;
        return pltAUDIO_OK;
    }
    // A table alone is read as a streamed bank reads it; a bank held in
    // memory is read whole when an event first plays from it.
    pltAUDIO_BANK bank;
    bool whole = decoded && !streamed;
    // Loads into a local bank, so a failed read leaves an existing entry as it was.
    pltAUDIO_RESULT r = pltAudioLoadBank(m_system.Files(), name + ".sbnk", !whole, &bank, &m_lastError);
    if (r != pltAUDIO_OK)
        return r;
    if (!entry) {
        // Entries are allocated singly, so the bank pointers given out stay valid when more banks
        // are added.
        m_banks.push_back(std::make_unique<BANK_ENTRY>());
        entry = m_banks.back().get();
        entry->name = name;
    }
    entry->streamed = streamed;
    entry->decoded = whole;
    bank.streamed = streamed;
    // Filling an existing entry replaces the content but keeps its address.
    entry->bank = std::move(bank);
    *out = &entry->bank;
    return pltAUDIO_OK;
}

void pltAUDIO_EVENT_SYSTEM::FreeBank(const std::string& name)
{
    BANK_ENTRY* entry = FindBank(name);
    // A streamed bank or a bare table has no samples to give up.
    if (!entry || !entry->decoded)
        return;
    // Banks are shared by name, so the events of all projects are checked. One reserved instance
    // is enough to keep the samples, even if it is not playing.
    for (auto& project : m_projects)
        for (auto& group : project->m_allGroups)
            for (auto& templ : group->m_events)
                if (templ->m_def->bank == name)
                    for (auto& instance : templ->m_instances)
                        if (instance->m_reserved)
                            return;
    // The table stays, so lengths and names can still be asked for. Clearing a vector keeps its
    // memory, hence the shrink. With decoded set to false, NeedBank reads the samples again on the
    // next use.
    entry->bank.pcm.clear();
    entry->bank.pcm.shrink_to_fit();
    entry->bank.buffers.clear();
    entry->decoded = false;
}

pltAUDIO_RESULT pltAUDIO_EVENT_SYSTEM::GetInstance(pltAUDIO_EVENT* templ, unsigned, pltAUDIO_EVENT** out)
{
    *out = nullptr;
    if (!m_initialised || !OnThread())
        return pltAUDIO_ERR_INVALID_PARAM;
    // The event's data is read now (blocking and not: reads finish before
    // the call returns), so a missing or refused bank fails the fetch.
    const pltAUDIO_BANK* bank = nullptr;
    bool streamed = BankStreamed(*templ->m_group->m_project, templ->m_def->bank);
    pltAUDIO_RESULT r = NeedBank(templ->m_def->bank, streamed, !streamed, &bank);
    if (r != pltAUDIO_OK)
        return r;
    // A wrong sample name is reported at the fetch, with a text that names the event, and not
    // later by Start.
    if (bank->Find(templ->m_def->sample) < 0) {
        m_lastError = "bank " + bank->fileName + ": no sample \"" + templ->m_def->sample + "\" for the event " +
                      templ->m_group->m_name + "/" + templ->m_def->name;
        return pltAUDIO_ERR_BAD_DATA;
    }
    pltAUDIO_EVENT* chosen = nullptr;
    // A finished instance is used again before a new one is made, so a pointer kept from an
    // earlier playback may come to stand for a new one.
    for (auto& instance : templ->m_instances)
        if (!instance->m_reserved) {
            chosen = instance.get();
            break;
        }
    // Instances are made on demand up to the limit: with 3 allowed, the fourth fetch while all are
    // reserved goes on to the behaviour below.
    if (!chosen && int(templ->m_instances.size()) < templ->m_maxPlaybacks) {
        auto instance = std::make_unique<pltAUDIO_EVENT>();
        instance->m_system = this;
        instance->m_group = templ->m_group;
        instance->m_def = templ->m_def;
        instance->m_template = templ;
        instance->m_category = templ->m_category;
        for (auto& p : templ->m_parameters) {
            auto parameter = std::make_unique<pltAUDIO_EVENT_PARAMETER>(*p);
            // The copy brings name and range along but still points at the template, so the link
            // is set to the instance; otherwise KeyOff would reach the template.
            parameter->m_event = instance.get();
            instance->m_parameters.push_back(std::move(parameter));
        }
        templ->m_instances.push_back(std::move(instance));
        chosen = templ->m_instances.back().get();
    }
    if (!chosen) {
        // Behaviour 1 refuses the new playback; any other value takes over an old one.
        if (templ->m_behaviour == 1)
            return pltAUDIO_ERR_EVENT_FAILED;
        // Steal the oldest playback.
        for (auto& instance : templ->m_instances)
            if (!chosen || instance->m_serial < chosen->m_serial)
                chosen = instance.get();
        // Must come before Reset, which would clear the callback that is to hear of the theft.
        chosen->Release(pltAUDIO_CALLBACK_STOLEN);
    }
    chosen->Reset();
    chosen->m_reserved = true;
    // Numbers grow with each fetch, so the smallest marks the instance handed out longest ago,
    // whenever it was started.
    chosen->m_serial = NextSerial();
    *out = chosen;
    return pltAUDIO_OK;
}
