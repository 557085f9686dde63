; Snipwell language pack: English (UTF-8).
; [Messages] holds the texts of message boxes, status lines and a few buttons;
; "1%" and "2%" are placeholders filled in by the program. MS_Error is the
; caption of error boxes and the word after the error count on completion.
; Every other section is named after a window; its keys are
; Control.Property (or Property alone for the window itself), for example
; BtnOk.Caption=OK. List properties take their lines separated by "||".

[Messages]
MS_Ok=Ok
MS_Info=Information
MS_Error=Error
MS_Cancel=Cancel
MS_Open=Open folder
MS_Len=Length
MS_File=File
MS_Size=Size
MS_ErrorOpen=Can not open the file.
MS_ErrorLib=Can not load the library.
MS_InfoMaxItem=You can only add up to 1% items.
MS_BtnResume=Resume
MS_BtnPause=Pause
MS_Auto=Auto
MS_Custom=Custom
MS_DelQuery=Remove the selected items, are you sure?
MS_Items1=The list has 1% Item. Total duration 2%
MS_Items2=The list has 1% Items. Total duration 2%
MS_Items3=The list has 1% Item. Total duration 2% , Double-click to play
MS_Items4=The list has 1% Items. Total duration 2% , Double-click to play
MS_PathNotExist=Output folder does not exist.
MS_InfoComplet=Task has been completed
MS_InfoCancelTask=Are you sure you want to cancel?
MS_Process=1% of 2%
MS_FileExists=1% The file already exists, please rename.
MS_NameNull=Please fill in the file name.
MS_NeedMore=Two or more videos are required.
MS_NeedSel=Please add and select videos in the list.
MS_NeedVideo=Please open a video file.
MS_WizardInfo1=Please select the mode you want to use
MS_WizardInfo2=Cut certain parts of video
MS_WizardInfo3=Join multiple video files
MS_NoDuration=This video does not report its duration, so clips cannot be cut from it.
MS_EmptyClip=Clip 1% starts where it ends, so there is nothing to cut. Move its end tag or remove the clip.
MS_FastCutStart=Fast cut starts at 1%, the keyframe before the start tag
MS_FastCutStartAtTag=Fast cut starts at the start tag, 1%, which is a keyframe

[FrmCutJoin]
Caption=Snipwell Cutter Joiner
BtnSysMinSize.Hint=Minimize
BtnSysClose.Hint=Close
BtnCut.Caption=Cut
BtnJoin.Caption=Join

[FrmFastCut]
Caption=Snipwell Cutter
BtnSysMinSize.Hint=Minimize
BtnSysClose.Hint=Close
BtnOpen.Caption=Open
BtnCut.Caption=Cut
BtnAddItem.Hint=Add item
BtnDelItem.Hint=Remove
BtnHelp.Hint=Help
LabelStep1.Caption=Step 1 - Open a video file
LabelStep2.Caption=Step 2 - Set video clip start and end tags
LabelStep3.Caption=Step 3 - start cutting
ImageStart.Hint=Drag to set start tag
ImageEnd.Hint=Drag to set end tag
BtnPreKey.Hint=Previous keyframe
BtnPlay.Hint=Play
BtnPause.Hint=Pause
BtnStop.Hint=Stop
BtnNextFrame.Hint=Next frame
BtnNextKey.Hint=Next keyframe
BtnSound.Hint=Mute
BtnSoundx.Hint=Not muted
TrackBarA.Hint=Volume
LabelTime.Caption=Length
LabelFromTo.Caption=From To
BtnSetBegin.Caption=Set as start tag
BtnGoToBegin.Caption=Locate to the start tag
BtnGoToEnd.Caption=Locate to the end tag
BtnSetEnd.Caption=Set as end tag
LabelNum.Caption=1/1
LabelOutPutTitle.Caption=Output:
LabelSpeedTitle.Caption=Speed:
BtnTaskPause.Caption=Pause
BtnTaskCancel.Caption=Cancel

[FrmFastCutQuery]
Caption=Cut
LabelFolder.Caption=Output folder
BtnOpen.Caption=Open
RBtnFastCut.Caption=Fast cut
LabelFast.Caption=It's fast but the video header may be a few seconds longer. The file format is the same as the original video.
RBtnSmartCut.Caption=Smart cut
LabelSmart.Caption=Exact start, no quality loss after the first keyframe. The file format is the same as the original video.
RBtnRecode.Caption=Recode the video
LabelRecode.Caption=Slow but precise. Different output video formats can be selected.
LabelFormat.Caption=File format
LabelVideo.Caption=Video info
LabelAudio.Caption=Audio info
BtnSetting.Caption=Encoding settings
BtnOk.Caption=OK
BtnCancel.Caption=Cancel

[FrmFastJoin]
Caption=Snipwell Joiner
BtnSysMinSize.Hint=Minimize
BtnSysClose.Hint=Close
BtnOpen.Caption=Open
BtnJoin.Caption=Join
BtnDelItem.Hint=Remove
BtnMoveUp.Hint=Move up
BtnMovedown.Hint=Move down
BtnHelp.Hint=Help
LabelStep1.Caption=Step 1 - Open video files
LabelStep2.Caption=Step 2 - Start joining
BtnPlay.Hint=Play
BtnPause.Hint=Pause
BtnStop.Hint=Stop
BtnSound.Hint=Mute
BtnSoundx.Hint=Not muted
TrackBarA.Hint=Volume
LabelOutPutTitle.Caption=Output:
LabelSpeedTitle.Caption=Speed:
BtnTaskPause.Caption=Pause
BtnTaskCancel.Caption=Cancel
PM_Play.Caption=Play
PM_Moveup.Caption=Move up
PM_Movedown.Caption=Move down
PM_Remove.Caption=Remove

[FrmFastJoinQuery]
Caption=Join
LabelName.Caption=File name
LabelFolder.Caption=Output folder
BtnOpen.Caption=Open
LabelFormat.Caption=File format
LabelVideoInfo.Caption=Video info
LabelAudioInfo.Caption=Audio info
BtnSetting.Caption=Encoding settings
BtnOk.Caption=OK
BtnCancel.Caption=Cancel

[FrmMyEncode]
Caption=Encoding settings
LabelVideo.Caption=Video
LabelAudio.Caption=Audio
LabelFormat.Caption=Format
LabelEncoder.Caption=Video codec
LabelVBitR.Caption=Bitrate
LabelKbps1.Caption=Kbps
LabelFramRate.Caption=Frame rate
LabelFrameSize.Caption=Frame size
Labelx.Caption=X
LabelAEncoder.Caption=Audio codec
LabelABitR.Caption=Bitrate
Label1.Caption=Kbps
LabelAudioSR.Caption=Sample rate
LabelHz.Caption=Hz
LabelAudioChannel.Caption=Channel
BtnOk.Caption=OK
BtnCancel.Caption=Cancel
