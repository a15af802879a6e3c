// Gradients: deep copies with their alpha gradient, and the document file keeping every knot,
// setting and alpha knot.
#include <gtest/gtest.h>

#include <string>

#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace {

using namespace vorpa::host;

GradientKnot MakeKnot(Vector col, Float pos, Int32 interpolation) {
  GradientKnot knot;
  knot.col = col;
  knot.brightness = 0.75;
  knot.pos = pos;
  knot.bias = 0.25;
  knot.index = 3;
  knot.interpolation = interpolation;
  return knot;
}

// The alpha gradient is created on first non-const access and reused after that. A deep copy gets
// its own alpha gradient, and the fault check shows that creating it can fail like any gradient
// allocation.
TEST(Gradients, TheAlphaGradientIsMadeOnceAndCopiedWithItsGradient) {
  Session session;
  Gradient* gradient = Gradient::Alloc();
  ASSERT_NE(gradient, nullptr);
  // The const accessor only reads, so before any non-const call there is no alpha gradient and it
  // answers null.
  EXPECT_EQ(static_cast<const Gradient*>(gradient)->GetAlphaGradient(), nullptr);
  Gradient* alpha = gradient->GetAlphaGradient();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(gradient->GetAlphaGradient(), alpha);
  EXPECT_TRUE(alpha->IsAlphaGradient());
  EXPECT_EQ(alpha->GetAlphaGradient(), nullptr);
  alpha->InsertKnot(MakeKnot(Vector(0.5, 0.5, 0.5), 0.5, 2));

  // Copy construction gives the copy its own alpha gradient. It equals the source but lives at
  // another address, so a knot added to the copy's alpha makes the two unequal and leaves the
  // source's alpha at one knot.
  Gradient copy(*gradient);
  ASSERT_NE(copy.GetAlphaGradient(), nullptr);
  EXPECT_NE(copy.GetAlphaGradient(), alpha);
  EXPECT_TRUE(copy.IsEqual(*gradient));
  copy.GetAlphaGradient()->InsertKnot(MakeKnot(Vector(1.0, 1.0, 1.0), 1.0, 2));
  EXPECT_FALSE(copy.IsEqual(*gradient));
  EXPECT_EQ(alpha->GetKnotCount(), 1);
  Gradient::Free(gradient);

  // The alpha gradient takes the allocation fault of a gradient.
  Gradient plain;
  // The injected fault makes the next Gradient allocation fail, so the first lazy creation answers
  // null. With no fault pending, the following call creates the alpha gradient.
  InjectFault(Fault::NewObject, TypeKey<Gradient>());
  EXPECT_EQ(plain.GetAlphaGradient(), nullptr);
  EXPECT_NE(plain.GetAlphaGradient(), nullptr);
}

// A gradient stored as custom data on a light must survive DocumentToJson and DocumentFromJson.
// The result must be equal by IsEqual and keep the second knot's colour and interpolation, the
// float setting and the single alpha knot.
TEST(Gradients, TheDocumentFileKeepsKnotsSettingsAndTheAlphaGradient) {
  Session session;
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* light = BaseObject::Alloc(Olight);
  doc->InsertObject(light, nullptr, nullptr);
  Gradient gradient;
  gradient.InsertKnot(MakeKnot(Vector(1.0, 0.8, 0.6), 0.0, 2));
  gradient.InsertKnot(MakeKnot(Vector(0.2, 0.2, 0.6), 1.0, 4));
  gradient.SetData(1001, GeData(Int32(4)));
  gradient.SetData(1003, GeData(0.25));
  gradient.GetAlphaGradient()->InsertKnot(MakeKnot(Vector(0.5, 0.5, 0.5), 0.5, 0));
  light->GetDataInstance()->SetData(100026, GeData(CUSTOMDATATYPE_GRADIENT, gradient));

  const std::string text = DocumentToJson(doc);
  std::string error;
  BaseDocument* copy = DocumentFromJson(text, &error);
  ASSERT_NE(copy, nullptr) << error;
  const auto* kept =
      static_cast<const Gradient*>(copy->GetFirstObject()->GetDataInstance()->GetCustomDataType(
          100026, CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->IsEqual(gradient));
  ASSERT_EQ(kept->GetKnotCount(), 2);
  EXPECT_EQ(kept->GetKnot(1).col, Vector(0.2, 0.2, 0.6));
  EXPECT_EQ(kept->GetKnot(1).interpolation, 4);
  EXPECT_EQ(kept->GetData(1003), GeData(0.25));
  ASSERT_NE(kept->GetAlphaGradient(), nullptr);
  EXPECT_EQ(kept->GetAlphaGradient()->GetKnotCount(), 1);
  // Writing the restored document again must give the identical text, which shows that reading
  // loses nothing that writing emits.
  EXPECT_EQ(DocumentToJson(copy), text);
  BaseDocument::Free(copy);
  BaseDocument::Free(doc);

  // An alpha gradient inside an alpha gradient, and knots that are not objects, are refused.
  const std::string head =
      R"({"format":"vorpa-host-document","objects":[{"type":5102,"data":[{"id":1,"type":"gradient","value":)";
  const std::string tail = "}]}]}";
  struct Case {
    const char* value;
    const char* error;
  };
  // Each case puts one value into a minimal document whose only object holds a single data entry
  // of type gradient. The reader must refuse the document and report exactly the case's message.
  for (const Case& c :
       {Case{R"({"alpha":{"alpha":{}}})", "an alpha gradient where none can be"},
        Case{R"({"knots":[1]})", "a gradient knot must be an object"},
        Case{R"({"knots":[{"pos":"x"}]})", "a gradient knot's value is not a number"},
        Case{R"([])", "a gradient must be an object"}}) {
    SCOPED_TRACE(c.value);
    std::string why;
    // A refusal returns null and fills the error string, which is compared as a whole.
    EXPECT_EQ(DocumentFromJson(head + c.value + tail, &why), nullptr);
    EXPECT_EQ(why, c.error);
  }
}

}  // namespace
