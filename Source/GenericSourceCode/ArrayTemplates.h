// ArrayTemplates.h - CQxArray, a growable array, and CQxSortedArray, key/value
// entries kept sorted by a 32-bit key, both on the process heap.
//
// Elements are plain data moved with memory moves: the arrays never run a
// constructor or destructor of theirs, and an owner of pointer elements
// releases what they point to. Both grow by one policy (QxArrayCapacityFor):
// small steps for small arrays, doubling up to 131072 entries, then steps
// of 20000. No operation throws: a failed growth is logged as "Assertion
// Failed" under the file name "ArrayTemplates", reported, and answered with
// FALSE, leaving the array as it was. An array is not guarded: its owner
// serialises access.
#pragma once

#include <cstring>
#include <type_traits>

#include "QxMemory.h"

// The key comparison of every sorted array: the keys as unsigned numbers,
// -1 when *a is smaller, 1 when larger, 0 when equal. The context is ignored.
short CompareEntityKey(const ULONG* a, const ULONG* b, LONG context) noexcept;

namespace qx_array {

// The capacity an array grows to for n elements (n above its capacity):
// 1; 8; 32; the smallest 32 * 2^k up to 131072; then the smallest
// 140000 + 20000 * k. Above what 32 bits can count, 0.
ULONG CapacityFor(ULONG n) noexcept;

// Grows or shrinks the block of an array as SetSize does (see CQxArray::SetSize).
// count, capacity and data change only on success.
BOOL SetSize(CQxMemory& heap, void*& data, ULONG& count, ULONG& capacity, size_t elementSize, ULONG n) noexcept;

// Logs and reports an assertion failure of the array templates.
void AssertFailed(LONG line) noexcept;

}  // namespace qx_array

template <class T>
class CQxArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved as plain memory");

 public:
  explicit CQxArray(ULONG sizeHint = 0) noexcept { (void)sizeHint; }
  ~CQxArray() noexcept { RemoveAll(); }
  CQxArray(const CQxArray&) = delete;
  CQxArray& operator=(const CQxArray&) = delete;

  ULONG GetCount() const noexcept { return m_nCount; }
  ULONG GetCapacity() const noexcept { return m_nCapacity; }

  // The element at index, or null when index is not below the count.
  T* GetAt(ULONG index) const noexcept { return index < m_nCount ? m_pData + index : nullptr; }

  // n = 0 releases the block. n up to the capacity only sets the count
  // (elements beyond the old count keep what they held). Beyond it the block
  // grows to CapacityFor(n), the new bytes zero. FALSE (reported) when it cannot.
  BOOL SetSize(ULONG n) noexcept {
    void* data = m_pData;
    BOOL ok = qx_array::SetSize(m_heap, data, m_nCount, m_nCapacity, sizeof(T), n);
    m_pData = static_cast<T*>(data);
    return ok;
  }

  // Appends a copy of element and gives its index; FALSE when the array cannot grow.
  BOOL Add(const T& element, ULONG* index = nullptr) noexcept {
    ULONG at = m_nCount;
    if (at == 0xFFFFFFFFu || !SetSize(at + 1)) return FALSE;
    std::memcpy(static_cast<void*>(m_pData + at), &element, sizeof(T));
    if (index) *index = at;
    return TRUE;
  }

  void RemoveAll() noexcept { SetSize(0); }

 private:
  ULONG m_nCount = 0;
  ULONG m_nCapacity = 0;
  T* m_pData = nullptr;
  CQxMemory m_heap;
};

template <class V>
class CQxSortedArray {
  static_assert(std::is_trivially_copyable_v<V>, "values are moved as plain memory");
  static_assert(std::is_default_constructible_v<V>, "inserted values are made by the value type");

 public:
  struct Entry {
    ULONG key;
    V value;
  };

  explicit CQxSortedArray(ULONG sizeHint = 0) noexcept { (void)sizeHint; }
  ~CQxSortedArray() noexcept { RemoveAll(); }
  CQxSortedArray(const CQxSortedArray&) = delete;
  CQxSortedArray& operator=(const CQxSortedArray&) = delete;

  ULONG GetCount() const noexcept { return m_nCount; }
  ULONG GetCapacity() const noexcept { return m_nCapacity; }

  // As CQxArray::SetSize, with the entry size.
  BOOL SetSize(ULONG n) noexcept {
    void* data = m_pData;
    BOOL ok = qx_array::SetSize(m_heap, data, m_nCount, m_nCapacity, sizeof(Entry), n);
    m_pData = static_cast<Entry*>(data);
    return ok;
  }

  // Stores key and value at index, the entries from there moving up; FALSE
  // (without a report) for an index beyond the count, or when the array cannot
  // grow. The caller keeps the keys in order.
  BOOL InsertAt(ULONG index, ULONG key, const V& value) noexcept {
    if (index > m_nCount || m_nCount == 0xFFFFFFFFu) return FALSE;
    ULONG old = m_nCount;
    if (!SetSize(old + 1)) return FALSE;
    if (index < old)
      std::memmove(static_cast<void*>(m_pData + index + 1), m_pData + index, (old - index) * sizeof(Entry));
    m_pData[index].key = key;
    std::memcpy(static_cast<void*>(&m_pData[index].value), &value, sizeof(V));
    return TRUE;
  }

  // Binary search. Found: *index is its position, TRUE. Not found: the
  // position is that of the first larger key (the count when none); with
  // insert, a value made by V{} goes there, *inserted is TRUE and so is the
  // result (FALSE when the insertion fails); without it *index is that
  // position and the result FALSE.
  BOOL Find(ULONG key, BOOL insert, ULONG* index, BOOL* inserted) noexcept {
    ULONG dummyIndex = 0;
    BOOL dummyInserted = FALSE;
    if (!index) index = &dummyIndex;
    if (!inserted) inserted = &dummyInserted;
    *index = 0;
    *inserted = FALSE;
    try {
      ULONG position = 0;
      if (m_nCount > 0) {
        ULONG low = 0, high = m_nCount - 1;
        while (low <= high) {
          ULONG middle = (low + high) / 2;
          short c = CompareEntityKey(&key, &m_pData[middle].key, m_lContext);
          if (c > 0) {
            low = middle + 1;
            position = low;
          } else if (c < 0) {
            position = middle;
            if (middle == 0) break;
            high = middle - 1;
          } else {
            *index = middle;
            return TRUE;
          }
        }
      }
      if (insert) {
        if (!InsertAt(position, key, V{})) return FALSE;
        *index = position;
        *inserted = TRUE;
        return TRUE;
      }
      *index = position;
      return FALSE;
    } catch (...) {
      qx_array::AssertFailed(__LINE__);
      return FALSE;
    }
  }

  // The value of the found or inserted entry, or null.
  V* Lookup(ULONG key, BOOL insert, BOOL* inserted) noexcept {
    ULONG index = 0;
    if (!Find(key, insert, &index, inserted)) return nullptr;
    return &m_pData[index].value;
  }

  // Finds the key, inserting it when absent, and stores value there.
  BOOL SetAt(ULONG key, const V& value) noexcept {
    V* slot = Lookup(key, TRUE, nullptr);
    if (!slot) return FALSE;
    std::memcpy(static_cast<void*>(slot), &value, sizeof(V));
    return TRUE;
  }

  // The key and value of the entry at position (either out may be null). A
  // position at or past the count is an assertion failure (reported), FALSE.
  BOOL GetAtPosition(ULONG position, ULONG* key, V** value) noexcept {
    if (position >= m_nCount) {
      qx_array::AssertFailed(__LINE__);
      return FALSE;
    }
    if (key) *key = m_pData[position].key;
    if (value) *value = &m_pData[position].value;
    return TRUE;
  }

  // Removes the key's entry when there is one; TRUE either way.
  BOOL RemoveKey(ULONG key) noexcept {
    ULONG index = 0;
    if (Find(key, FALSE, &index, nullptr)) {
      if (index + 1 < m_nCount)
        std::memmove(static_cast<void*>(m_pData + index), m_pData + index + 1,
                     (m_nCount - index - 1) * sizeof(Entry));
      SetSize(m_nCount - 1);
    }
    return TRUE;
  }

  void RemoveAll() noexcept { SetSize(0); }

 private:
  ULONG m_nCount = 0;
  ULONG m_nCapacity = 0;
  Entry* m_pData = nullptr;
  LONG m_lContext = 0;
  CQxMemory m_heap;
};
