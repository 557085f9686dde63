; Snipwell 语言包：简体中文（UTF-8）。
; [Messages] holds the texts of message boxes, status lines and a few buttons;
; "1%" and "2%" are placeholders filled in by the program. MS_Error is the
; caption of error boxes and the word after the error count on completion.
; Every other section is named after a window; its keys are
; Control.Property (or Property alone for the window itself), for example
; BtnOk.Caption=确定. List properties take their lines separated by "||".

[Messages]
MS_Ok=确定
MS_Info=提示
MS_Error=错误
MS_Cancel=取消
MS_Open=打开文件夹
MS_Len=时长
MS_File=文件
MS_Size=尺寸
MS_ErrorOpen=无法打开该文件。
MS_ErrorLib=无法加载媒体组件库。
MS_InfoMaxItem=最多只能添加 1% 个片段。
MS_BtnResume=继续
MS_BtnPause=暂停
MS_Auto=自动
MS_Custom=自定义
MS_DelQuery=确定要删除选中的项目吗？
MS_Items1=列表中有 1% 个片段，总时长 2%
MS_Items2=列表中有 1% 个片段，总时长 2%
MS_Items3=列表中有 1% 个视频，总时长 2%，双击可播放
MS_Items4=列表中有 1% 个视频，总时长 2%，双击可播放
MS_PathNotExist=输出文件夹不存在。
MS_InfoComplet=任务已完成
MS_InfoCancelTask=确定要取消当前任务吗？
MS_Process=第 1% 个，共 2% 个
MS_FileExists=1%该文件已存在，请换一个文件名。
MS_NameNull=请填写文件名。
MS_NeedMore=至少需要两个视频才能合并。
MS_NeedSel=请先在列表中添加并选中视频。
MS_NeedVideo=请先打开一个视频文件。
MS_WizardInfo1=请选择要使用的功能
MS_WizardInfo2=剪切视频中的片段
MS_WizardInfo3=将多个视频合并为一个
MS_NoDuration=该视频没有提供时长信息，无法从中剪切片段。
MS_EmptyClip=片段 1% 的开始与结束位置相同，没有可剪切的内容。请移动它的结束标记或删除该片段。
MS_FastCutStart=快速剪切从 1% 开始，即开始标记之前的关键帧
MS_FastCutStartAtTag=快速剪切从开始标记 1% 开始，该位置正是关键帧

[FrmCutJoin]
Caption=Kliptor(Qorvath版)
BtnSysMinSize.Hint=最小化
BtnSysClose.Hint=关闭
BtnCut.Caption=剪切
BtnJoin.Caption=合并

[FrmFastCut]
Caption=Kliptor - 剪切
BtnSysMinSize.Hint=最小化
BtnSysClose.Hint=关闭
BtnOpen.Caption=打开
BtnCut.Caption=剪切
BtnAddItem.Hint=添加片段
BtnDelItem.Hint=删除
BtnHelp.Hint=帮助
LabelStep1.Caption=第一步 - 打开视频文件
LabelStep2.Caption=第二步 - 设置片段的开始和结束标记
LabelStep3.Caption=第三步 - 开始剪切
ImageStart.Hint=拖动以设置开始标记
ImageEnd.Hint=拖动以设置结束标记
BtnPreKey.Hint=上一个关键帧
BtnPlay.Hint=播放
BtnPause.Hint=暂停
BtnStop.Hint=停止
BtnNextFrame.Hint=下一帧
BtnNextKey.Hint=下一个关键帧
BtnSound.Hint=静音
BtnSoundx.Hint=取消静音
TrackBarA.Hint=音量
LabelTime.Caption=时长
LabelFromTo.Caption=起止
BtnSetBegin.Caption=设为开始标记
BtnGoToBegin.Caption=转到开始标记
BtnGoToEnd.Caption=转到结束标记
BtnSetEnd.Caption=设为结束标记
LabelNum.Caption=1/1
LabelOutPutTitle.Caption=输出：
LabelSpeedTitle.Caption=速度：
BtnTaskPause.Caption=暂停
BtnTaskCancel.Caption=取消

[FrmFastCutQuery]
Caption=剪切
LabelFolder.Caption=输出文件夹
BtnOpen.Caption=打开
RBtnFastCut.Caption=快速剪切
LabelFast.Caption=速度快，但视频开头可能会多出几秒。输出格式与原视频相同。
RBtnSmartCut.Caption=智能剪切
LabelSmart.Caption=起点精确到帧，第一个关键帧之后无画质损失。输出格式与原视频相同。
RBtnRecode.Caption=重新编码
LabelRecode.Caption=速度较慢，但剪切精确，可以选择其他输出格式。
LabelFormat.Caption=文件格式
LabelVideo.Caption=视频信息
LabelAudio.Caption=音频信息
BtnSetting.Caption=编码设置
BtnOk.Caption=确定
BtnCancel.Caption=取消

[FrmFastJoin]
Caption=Zorvex视频合并
BtnSysMinSize.Hint=最小化
BtnSysClose.Hint=关闭
BtnOpen.Caption=打开
BtnJoin.Caption=合并
BtnDelItem.Hint=删除
BtnMoveUp.Hint=上移
BtnMovedown.Hint=下移
BtnHelp.Hint=帮助
LabelStep1.Caption=第一步 - 打开视频文件
LabelStep2.Caption=第二步 - 开始合并
BtnPlay.Hint=播放
BtnPause.Hint=暂停
BtnStop.Hint=停止
BtnSound.Hint=静音
BtnSoundx.Hint=取消静音
TrackBarA.Hint=音量
LabelOutPutTitle.Caption=输出：
LabelSpeedTitle.Caption=速度：
BtnTaskPause.Caption=暂停
BtnTaskCancel.Caption=取消
PM_Play.Caption=播放
PM_Moveup.Caption=上移
PM_Movedown.Caption=下移
PM_Remove.Caption=删除

[FrmFastJoinQuery]
Caption=合并
LabelName.Caption=文件名
LabelFolder.Caption=输出文件夹
BtnOpen.Caption=打开
LabelFormat.Caption=文件格式
LabelVideoInfo.Caption=视频信息
LabelAudioInfo.Caption=音频信息
BtnSetting.Caption=编码设置
BtnOk.Caption=确定
BtnCancel.Caption=取消

[FrmMyEncode]
Caption=编码设置
LabelVideo.Caption=视频
LabelAudio.Caption=音频
LabelFormat.Caption=格式
LabelEncoder.Caption=视频编码
LabelVBitR.Caption=码率
LabelKbps1.Caption=Kbps
LabelFramRate.Caption=帧率
LabelFrameSize.Caption=画面尺寸
Labelx.Caption=X
LabelAEncoder.Caption=音频编码
LabelABitR.Caption=码率
Label1.Caption=Kbps
LabelAudioSR.Caption=采样率
LabelHz.Caption=Hz
LabelAudioChannel.Caption=声道
BtnOk.Caption=确定
BtnCancel.Caption=取消
