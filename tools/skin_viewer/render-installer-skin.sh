#!/usr/bin/env bash
# Renders every card of the installer's four windows headless, one PNG
# each, with the changes the window code makes for that card:
#
#   bash tools/skin_viewer/render-installer-skin.sh [build folder] [out folder]
#
# The build folder defaults to build-asan, the out folder to
# <build folder>/skin-render. The skin is the archive the build packed.
set -euo pipefail
build=${1:-build-asan}
out=${2:-$build/skin-render}
viewer=$build/tools/skin_viewer/kelvars-skin-viewer
skin=$build/wrapper/skin/installer_skin.zip
for f in "$viewer" "$skin"; do
  [[ -e "$f" ]] || { echo "render-installer-skin: $f is missing (build first)" >&2; exit 1; }
done
mkdir -p "$out"

render() {  # <png name> <layout> [viewer options...]
  local name=$1 layout=$2
  shift 2
  "$viewer" --skin "$skin" --layout "$layout" "$@" --png "$out/$name.png"
  echo "$out/$name.png"
}

main=(--set title_tag_label.visible=false --set main_logo_tag_label.visible=false
      --set mini_btn.padding=340,16,0,0)
custom=(--set main_card.bkimage=img/bkg_custom_install.png --set expand_btn.normalimage=img/expand_up_btn_normal.png
        --set expand_btn.hotimage=img/expand_up_btn_hover.png --set custom_install_card.visible=true)
installing=(--set main_display_card.visible=false --set install_start_card.visible=false
            --set installing_display_card.visible=true --set installing_card.visible=true)

render main-start kelvar_install_ui.xml "${main[@]}"
render main-start-authorized kelvar_install_ui.xml "${main[@]}" --set authorize_option.selected=true \
  --set install_btn.enabled=true --set install_btn.normalimage=img/main_btn_normal.png --set install_btn.textcolor=#ffffffff
render main-start-app kelvar_install_ui.xml "${main[@]}" --set main_logo_card.visible=false \
  --set app_logo_card.visible=true --set install_btn.enabled=true --set install_btn.normalimage=img/main_app_btn_normal.png \
  --set install_btn.textcolor=#ffffffff --set install_btn.textpadding=25,0,0,0
render main-custom kelvar_install_ui.xml "${main[@]}" "${custom[@]}" --size 664,580 \
  --set 'install_path_edit.text=C:\Program Files\Kelvars'
render main-custom-repair kelvar_install_ui.xml "${main[@]}" "${custom[@]}" --size 664,528 \
  --set browse_label.visible=false --set browse_layout.visible=false
for i in 0 1 2 3; do
  render "main-installing-$i" kelvar_install_ui.xml "${main[@]}" "${installing[@]}" \
    --set "display_card.bkimage=img/carousel_$i.png" --set carousel_0_btn.bkimage=img/carousel_disable_btn.png \
    --set "carousel_${i}_btn.bkimage=img/carousel_enable_btn.png" --set installing_progress.value=$((25 * i + 12)) \
    --set "installing_precent_label.text=$((25 * i + 12)).00% 正在下载虚拟化组件，请稍候..."
done
render main-complete kelvar_install_ui.xml "${main[@]}" --set install_btn.visible=false --set complete_btn.visible=true
render sdk-start kelvar_install_sdk_ui.xml --set 'title_label.text=是否安装【Mirelta Vexqo】' \
  --set 'content_label.text=Mirelta Vexqo提供移动应用引擎服务，支持在电脑上使用手机软件' \
  --set 'app_name_label.text=Mirelta Vexqo'
render sdk-installing kelvar_install_sdk_ui.xml --set install_start_card.visible=false \
  --set installing_card.visible=true --set 'title_label.text=【Mirelta Vexqo】安装中' \
  --set 'content_label.text=移动应用引擎服务由Mirelta Vexqo提供' --set 'app_name_label.text=Mirelta Vexqo' \
  --set installing_progress.value=40 --set 'installing_precent_label.text=40.00% 正在下载虚拟化组件，请稍候...'
render messagebox kelvar_install_messagebox.xml --set 'title_label.text=退出安装' \
  --set 'content_label.text=确定要退出安装Mirelta Vexqo程序吗？' --set 'confirm_btn.text=退出' --set 'cancel_btn.text=取消'
render messagebox-tip kelvar_install_messagebox.xml --set 'title_label.text=安装建议' \
  --set 'content_label.text=该目录所在的E盘是移动硬盘或者不是 NTFS 格式分区，可能会导致安装失败，建议选择其他硬盘分区（NTFS 格式且为本地硬盘）' \
  --set 'confirm_btn.text=确定' --set cancel_btn.visible=false --set confirm_btn.padding=130,0,0,0
render feedback kelvar_install_feedback_box.xml
