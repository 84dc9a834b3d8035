#pragma once
// TATViewer: the text view component. It shows a file in one of its modes and holds the control
// that draws the byte modes (TATBinHex, client-aligned); a derived view may put a control of its
// own class in its place (SetBinHex). It also holds the program-wide extension lists that its
// mode detection reads.
//
// Modes: none, text, binary, hex, Unicode (setting Unicode again on the open file shows Unicode
// hexadecimal), RTF, media, web, plug-in. The byte modes are drawn here; the RTF mode shows the
// file in the system's rich-edit control, read-only; the others have no display in this build
// and show a line saying so.
#include <cstdint>
#include <string>

#include "platform/textview/ATBinHex.h"
#include "platform/ui/Controls.h"

enum TATViewerMode {
  vmodeNone,
  vmodeText,
  vmodeBinary,
  vmodeHex,
  vmodeUnicode,
  vmodeRTF,
  vmodeMedia,
  vmodeWeb,
  vmodeWLX
};

// The extension lists (comma-separated, without dots) the detection tests first.
struct TATViewerOptions {
  std::wstring ExtText;
  std::wstring ExtRTF = L"rtf";
  std::wstring ExtWeb = L"htm,html,xml,xsl,mht,pdf,swf,xps,shtml,xhtml,shtm,stm,php,php2,php3,asp,pl,vrml,plg,htt,htx";
  std::wstring ExtImages =
      L"bmp,ico,wmf,emf,jpg,jpeg,jpe,jfif,png,gif,rle,dib,tga,tif,tiff,psd,fax,eps,icb,win,vst,vda,pcx,pcc,rpf,rla,"
      L"sgi,rgba,rgb,bw,pdd,ppm,pgm,pbm,cel,pic,pcd,cut,pal,psp,jp2,jpc,pnm,ras,mis,ani,cur";
  std::wstring ExtMedia =
      L"avi,mpg,mpeg,mpe,mpv,mp3,mp2,mp1,m1v,m2v,mpv2,mp2v,mpa,m1a,m2a,asf,lsf,lsx,ivf,wav,mid,midi,rmi,kar,aif,aifc,"
      L"aiff,au,snd,mov,qt,3gp,3gp2,3g2,3gpp,ra,rm,ram,rmvb,rpm,rt,rp,smi,smil,roq,asx,m3u,pls,wvx,wax,wmx,wmv,wma,"
      L"wmp,wm,cda,ac3,dts,vob,ifo,d2v,fli,flc,flic,mka,mkv,ts,tp,tpr,pva,aac,mp4,ogm,ogg,divx,vp6,m4a,m4b,vqf,ape,"
      L"mpc,flac,flv,dvr-ms,wtv";
};
TATViewerOptions& ATViewerOptions();

// Whether Ext (with or without its dot) is one entry of a comma-separated list, ignoring case.
bool ATExtInList(const std::wstring& Ext, const std::wstring& List);
// The mode of a file's first bytes alone (no extension): binary data, UTF-16 text, RTF or text.
TATViewerMode ATDetectContentMode(const std::string& Head);

class TATViewer : public TCustomControl {
 public:
  explicit TATViewer(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TATViewer"; }

  // Opens a file in the current mode (with ModeDetect, in the detected mode first). False when
  // it cannot be read: the view shows why. An empty name shows nothing.
  bool Open(const std::wstring& FileName);
  void OpenNothing() { Open(std::wstring()); }
  const std::wstring& FileName() const { return FFileName; }
  std::int64_t FileSize() const { return FBinHex->FileSize(); }

  TATViewerMode Mode() const { return FMode; }
  // Unicode set while Unicode is shown switches to Unicode hexadecimal.
  void SetMode(TATViewerMode Value);
  bool ModeUnicodeHex() const { return FBinHex->Mode() == vbmodeUHex; }
  bool ModeDetect = true;
  static TATViewerMode DetectMode(const std::wstring& FileName);

  int TextEncoding() const { return FBinHex->TextEncoding(); }
  void SetTextEncoding(int Index) { FBinHex->SetTextEncoding(Index); }
  std::wstring TextEncodingName() const;
  bool TextWrap() const { return FBinHex->TextWrap(); }
  void SetTextWrap(bool Value) { FBinHex->SetTextWrap(Value); }
  int TextWidth() const { return FBinHex->TextWidth(); }
  void SetTextWidth(int Value) { FBinHex->SetTextWidth(Value); }
  int TextMaxLineLength() const { return FBinHex->MaxLineLength(); }
  void SetTextMaxLineLength(int Value) { FBinHex->SetMaxLineLength(Value); }

  TATBinHex* BinHex() const { return FBinHex; }
  // The rich-edit control of the RTF mode (null until that mode is first set).
  TWinControl* RichEdit() const { return FRichEdit; }

  // Place and selection of the byte modes.
  virtual std::int64_t PosOffset() const { return FBinHex->PosOffset(); }
  virtual void SetPosOffset(std::int64_t Value) { FBinHex->SetPosOffset(Value); }
  virtual int PosPercent() const { return FBinHex->PosPercent(); }
  virtual void SetPosPercent(int Value) { FBinHex->SetPosPercent(Value); }
  virtual std::int64_t PosLine() const { return FBinHex->PosLine(); }
  virtual void SetPosLine(std::int64_t Value) { FBinHex->SetPosLine(Value); }
  std::int64_t SelStart() const { return FBinHex->SelStart(); }
  std::int64_t SelLength() const { return FBinHex->SelLength(); }
  void SetSelection(std::int64_t Start, std::int64_t Length, bool Scroll) {
    FBinHex->SetSelection(Start, Length, Scroll);
  }
  void SelectAll() { FBinHex->SelectAll(); }
  void CopyToClipboard(bool AsHex = false) { FBinHex->CopyToClipboard(AsHex); }
  // Selected text: wide, and as bytes of the ANSI code page; "Short" ones at most 1,024 bytes of
  // the file.
  virtual std::wstring TextSelTextW();
  virtual std::wstring TextSelTextShortW();
  virtual std::string TextSelText();
  virtual std::string TextSelTextShort();

  virtual bool FindFirst(const std::wstring& Text, TATStreamSearchOptions Options, std::int64_t From);
  bool FindFirstBytes(const std::string& Bytes, TATStreamSearchOptions Options, std::int64_t From);
  virtual bool FindNext(bool Backward);

  TNotifyEvent OnSelectionChange;

 protected:
  // Puts Control in place of the byte-mode control (freeing the one there).
  void SetBinHex(TATBinHex* Control);
  void Paint() override;
  void ApplyMode();

  TATBinHex* FBinHex = nullptr;
  TWinControl* FRichEdit = nullptr;
  TATViewerMode FMode = vmodeText;
  std::wstring FFileName;
};
