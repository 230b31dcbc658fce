#include "engine/fx/sfx_static_streamer.h"

#include "engine/actor/ent_entity.h"

namespace {

constexpr float kNoLength = 0.000001f;

}   // namespace

sfxEFFECT* sfxSTREAMER_DESC::CreateEffect(dsSTRID name)
{
    (void)name;
    return nullptr;
}

dsCLASS_MASK& sfxSTREAMER_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

sfxEFFECT* sfxSTATIC_STREAMER_DESC::CreateEffect(dsSTRID name) { return new sfx_static_streamer(this, name); }

dsCLASS_MASK& sfxSTATIC_STREAMER_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

sfx_static_streamer::sfx_static_streamer(sfxDESC* desc, dsSTRID name) : sfxEFFECT(desc, name) {}

sfx_static_streamer::~sfx_static_streamer() = default;

void sfx_static_streamer::Render(int32_t view)
{
    if (view < 0 || view >= 16 || ((hiddenInViews >> view) & 1u))
        return;
    Update();
    drawnViews |= 1u << view;
}

void sfx_static_streamer::Update() {}

int32_t sfx_static_streamer::PointCount() const
{
    m_lock.Enter();
    const int32_t count = m_points.Count();
    m_lock.Leave();
    return count;
}

void sfx_static_streamer::Resize(int32_t count)
{
    ChangePoints([count](dsVECTOR<sfxSTREAMER_POINT>& points) { points.Resize(count < 0 ? 0 : count); });
}

void sfx_static_streamer::SetPosition(int32_t i, const m3dV& position)
{
    ChangePoints([&](dsVECTOR<sfxSTREAMER_POINT>& points) {
        if (i >= 0 && i < points.Count())
            points[i].position = position;
    });
}

void sfx_static_streamer::SetAlong(int32_t i, float along)
{
    ChangePoints([&](dsVECTOR<sfxSTREAMER_POINT>& points) {
        if (i >= 0 && i < points.Count())
            points[i].along = along;
    });
}

sfxSTREAMER_POINT sfx_static_streamer::GetPoint(int32_t i) const
{
    m_lock.Enter();
    const sfxSTREAMER_POINT point = i >= 0 && i < m_points.Count() ? m_points[i] : sfxSTREAMER_POINT{};
    m_lock.Leave();
    return point;
}

void sfx_static_streamer::Commit()
{
    ChangePoints([this](dsVECTOR<sfxSTREAMER_POINT>& points) {
        const int32_t count = points.Count();
        m_length = 0.0f;
        if (count == 0)
            return;
        float total = 0.0f;
        for (int32_t i = 1; i < count; ++i)
            total += (points[i].position - points[i - 1].position).Length();
        m_length = total;
        points[0].along = 0.0f;
        if (total > kNoLength) {
            float along = 0.0f;
            for (int32_t i = 1; i < count; ++i) {
                along += (points[i].position - points[i - 1].position).Length();
                points[i].along = along / total;
            }
        } else if (count > 1) {
            points[count - 1].along = 1.0f;
        }
    });
}

void sfx_static_streamer::SetLength(float length)
{
    m_lock.Enter();
    m_length = length;
    m_lock.Leave();
}

float sfx_static_streamer::GetLength() const
{
    m_lock.Enter();
    const float length = m_length;
    m_lock.Leave();
    return length;
}

dsVECTOR<sfxSTREAMER_POINT> sfx_static_streamer::Points() const
{
    dsVECTOR<sfxSTREAMER_POINT> copy;
    m_lock.Enter();
    copy.Assign(m_points);
    m_lock.Leave();
    return copy;
}

bool sfxRegisterStreamer()
{
    return sfxRegisterKind<sfxSTREAMER_DESC>("sfx_streamer", "sfx_base", &sfxDESC::ClassMask());
}

bool sfxRegisterStaticStreamer()
{
    return sfxRegisterStreamer() && sfxRegisterKind<sfxSTATIC_STREAMER_DESC>("sfx_static_streamer", "sfx_streamer",
                                                                             &sfxSTREAMER_DESC::ClassMask());
}

sfxEFFECT* sfxFindByName(const entENTITY* entity, const char* name)
{
    if (!entity || !name)
        return nullptr;
    const auto* effects = dynamic_cast<const sfxENTITY_EFFECTS*>(entity->GetEffects());
    return effects ? effects->Find(dsSTRID(name)) : nullptr;
}
