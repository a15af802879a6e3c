// Colour gradients (custom data type 1000481 of the gradient library 1000480).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "c4d_container.h"

// One knot of a gradient.
struct GradientKnot {
  Vector col;
  Float brightness = 1.0;
  Float pos = 0.0;
  Float bias = 0.5;
  Int32 index = 0;
  Int32 interpolation = 0;
};

// A colour gradient: its knots in insertion order, a few settings by id, and its alpha gradient.
// The headless host keeps what the module stores and interprets none of it. A gradient made by
// Alloc (or a copy of one) makes its alpha gradient on the first GetAlphaGradient(); an alpha
// gradient has no alpha gradient of its own. Copies are deep, the alpha gradient included.
class Gradient : public CustomDataType {
 public:
  Gradient() = default;
  Gradient(const Gradient& other);
  Gradient& operator=(const Gradient& other);
  ~Gradient() override;

  // Null when the allocation fails (fault NewObject, key TypeKey<Gradient>()).
  static Gradient* Alloc();
  static void Free(Gradient*& gradient);
  CustomDataType* Clone() const override { return new Gradient(*this); }
  Int32 GetCustomDataTypeId() const override { return CUSTOMDATATYPE_GRADIENT; }
  Bool IsEqual(const CustomDataType& other) const override;

  // Appends a knot; answers its index.
  Int32 InsertKnot(const GradientKnot& knot);
  Int32 GetKnotCount() const { return static_cast<Int32>(m_knots.size()); }
  // Knot i; a default knot for an index outside 0 .. GetKnotCount() - 1.
  GradientKnot GetKnot(Int32 i) const;
  void FlushKnots() { m_knots.clear(); }

  // Sets the value of a setting (replacing an earlier value of the id); always true.
  Bool SetData(Int32 id, const GeData& data);
  // The value stored under id (empty when none).
  GeData GetData(Int32 id) const;
  // The settings in the order first set (headless addition, for the document file).
  Int32 GetDataCount() const { return static_cast<Int32>(m_data.size()); }
  // Setting i: false for an index outside 0 .. GetDataCount() - 1.
  Bool GetDataAt(Int32 i, Int32& id, GeData& data) const;

  // The gradient's alpha gradient, owned by the gradient and made on the first call (the same
  // allocation fault as Alloc applies); null for an alpha gradient or when it cannot be made.
  Gradient* GetAlphaGradient();
  // The alpha gradient when one was made, else null.
  const Gradient* GetAlphaGradient() const { return m_alpha.get(); }
  Bool IsAlphaGradient() const { return m_isAlpha; }

 private:
  std::vector<GradientKnot> m_knots;
  std::vector<std::pair<Int32, GeData>> m_data;
  std::unique_ptr<Gradient> m_alpha;
  bool m_isAlpha = false;
};
