// Colour gradients.
#include "c4d_gradient.h"

#include <new>

#include "host_runtime.h"

namespace {

// Every field must match exactly, floating-point ones included.
bool SameKnot(const GradientKnot& a, const GradientKnot& b) {
  return a.col == b.col && a.brightness == b.brightness && a.pos == b.pos && a.bias == b.bias &&
         a.index == b.index && a.interpolation == b.interpolation;
}

}  // namespace

// The alpha gradient is deep-copied, so the copy and the original never share it.
Gradient::Gradient(const Gradient& other)
    : CustomDataType(other),
      m_knots(other.m_knots),
      m_data(other.m_data),
      m_alpha(other.m_alpha ? std::make_unique<Gradient>(*other.m_alpha) : nullptr),
      m_isAlpha(other.m_isAlpha) {}

Gradient& Gradient::operator=(const Gradient& other) {
  if (this == &other) return *this;
  m_knots = other.m_knots;
  m_data = other.m_data;
  m_alpha = other.m_alpha ? std::make_unique<Gradient>(*other.m_alpha) : nullptr;
  m_isAlpha = other.m_isAlpha;
  return *this;
}

Gradient::~Gradient() = default;

// Gives null when the NewObject fault fires for this type or when allocation fails.
Gradient* Gradient::Alloc() {
  if (vorpa::host::detail::ShouldFail(vorpa::host::Fault::NewObject,
                                      vorpa::host::TypeKey<Gradient>()))
    return nullptr;
  return new (std::nothrow) Gradient();
}

void Gradient::Free(Gradient*& gradient) {
  delete gradient;
  gradient = nullptr;
}

// Data entries are compared in stored order, so the same entries in another order differ. Alpha
// gradients compare recursively: two missing ones are equal, one missing is not.
Bool Gradient::IsEqual(const CustomDataType& other) const {
  const auto* o = dynamic_cast<const Gradient*>(&other);
  if (!o || o->m_isAlpha != m_isAlpha || o->m_knots.size() != m_knots.size() || o->m_data != m_data)
    return false;
  for (size_t i = 0; i < m_knots.size(); ++i)
    if (!SameKnot(m_knots[i], o->m_knots[i])) return false;
  if (!m_alpha || !o->m_alpha) return !m_alpha && !o->m_alpha;
  return m_alpha->IsEqual(*o->m_alpha);
}

// Appends without sorting by position; the answer is the new knot's index.
Int32 Gradient::InsertKnot(const GradientKnot& knot) {
  m_knots.push_back(knot);
  return static_cast<Int32>(m_knots.size()) - 1;
}

GradientKnot Gradient::GetKnot(Int32 i) const {
  // An index out of range yields a default knot.
  if (i < 0 || static_cast<size_t>(i) >= m_knots.size()) return GradientKnot();
  return m_knots[static_cast<size_t>(i)];
}

// Replaces the entry with that id or appends a new one; the answer is always true.
Bool Gradient::SetData(Int32 id, const GeData& data) {
  for (auto& [key, value] : m_data)
    if (key == id) {
      value = data;
      return true;
    }
  m_data.emplace_back(id, data);
  return true;
}

GeData Gradient::GetData(Int32 id) const {
  for (const auto& [key, value] : m_data)
    if (key == id) return value;
  return GeData();
}

Bool Gradient::GetDataAt(Int32 i, Int32& id, GeData& data) const {
  if (i < 0 || static_cast<size_t>(i) >= m_data.size()) return false;
  id = m_data[static_cast<size_t>(i)].first;
  data = m_data[static_cast<size_t>(i)].second;
  return true;
}

// Creates the alpha gradient on first request. An alpha gradient has none of its own and answers
// null; null also comes back when Alloc fails.
Gradient* Gradient::GetAlphaGradient() {
  if (m_isAlpha) return nullptr;
  if (!m_alpha) {
    Gradient* alpha = Alloc();
    if (!alpha) return nullptr;
    alpha->m_isAlpha = true;
    m_alpha.reset(alpha);
  }
  return m_alpha.get();
}
