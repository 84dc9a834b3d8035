#pragma once
// The program's single-instance class: the main window's class name carries the product version,
// so instances of different versions never hand over to each other, and the signature marks the
// program's own hand-overs.
#include "app/entry/USingleInst.h"

class TMySingleInst : public TSingleInst {
 public:
  // "Quazelbrook." followed by the product version of this executable.
  void GetWindowClassName(std::wstring& Name) override;
  DWORD GetSignature() override { return 0xF17E704A; }
};

// Makes TMySingleInst the class of GetSingleInst (done by the program before its first use).
void RegisterMySingleInst();
