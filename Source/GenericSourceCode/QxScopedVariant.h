// QxScopedVariant.h - a VARIANT owned by one scope: initialised empty, cleared
// (its BSTR, array or interface released) when the scope ends.
#pragma once

#include "QxPlatform.h"

class QxScopedVariant {
 public:
  QxScopedVariant() noexcept { VariantInit(&m_v); }
  ~QxScopedVariant() { VariantClear(&m_v); }
  QxScopedVariant(const QxScopedVariant&) = delete;
  QxScopedVariant& operator=(const QxScopedVariant&) = delete;

  // For an out-parameter: the VARIANT, to be filled (it must be empty).
  VARIANT* Put() noexcept { return &m_v; }
  const VARIANT& Get() const noexcept { return m_v; }

 private:
  VARIANT m_v;
};
