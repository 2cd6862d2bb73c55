#include "d3d11/d3d11_objects.h"
#include "nivora/core/shader_contract.h"

namespace nivora::render::d3d11 {
namespace {

// Shader registers follow the bind-group binding numbers: uniforms b0, the grid
// texture t1, the sampler s2, the terms texture t3.
constexpr UINT UNIFORM_REGISTER = binding::UNIFORMS;
constexpr UINT GRID_TEXTURE_REGISTER = binding::GRID_TEXTURE;
constexpr UINT GRID_SAMPLER_REGISTER = binding::SAMPLER;
constexpr UINT TERMS_TEXTURE_REGISTER = binding::TERMS_TEXTURE;

}  // namespace

void RenderPass::begin(const gpu::RenderPassDesc& desc) {
  pipeline_ = nullptr;
  vertex_buffer_ = nullptr;
  vertex_offset_ = 0;
  auto* target = static_cast<TextureView*>(desc.target.get());
  has_target_ = target != nullptr && target->target_view;
  if (!has_target_) return;
  ID3D11DeviceContext& context = *core_->context.Get();
  ID3D11RenderTargetView* view = target->target_view.Get();
  context.OMSetRenderTargets(1, &view, nullptr);
  const FLOAT clear[4] = {static_cast<FLOAT>(desc.clear.r), static_cast<FLOAT>(desc.clear.g),
                          static_cast<FLOAT>(desc.clear.b), static_cast<FLOAT>(desc.clear.a)};
  context.ClearRenderTargetView(view, clear);
  // Until the caller says otherwise the viewport is the whole target.
  const D3D11_VIEWPORT whole{0.0f, 0.0f, static_cast<FLOAT>(target->width()),
                             static_cast<FLOAT>(target->height()), 0.0f, 1.0f};
  context.RSSetViewports(1, &whole);
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth,
                              float max_depth) {
  const D3D11_VIEWPORT viewport{x, y, width, height, min_depth, max_depth};
  core_->context->RSSetViewports(1, &viewport);
}

void RenderPass::set_bind_group(std::uint32_t, const std::shared_ptr<gpu::BindGroup>& group) {
  const auto& g = static_cast<const BindGroup&>(*group);
  ID3D11DeviceContext& context = *core_->context.Get();
  ID3D11Buffer* uniforms = g.uniforms->buffer.Get();
  context.VSSetConstantBuffers(UNIFORM_REGISTER, 1, &uniforms);
  context.PSSetConstantBuffers(UNIFORM_REGISTER, 1, &uniforms);
  ID3D11ShaderResourceView* texture = g.texture->shader_view.Get();
  context.PSSetShaderResources(GRID_TEXTURE_REGISTER, 1, &texture);
  ID3D11ShaderResourceView* terms = g.terms->shader_view.Get();
  context.PSSetShaderResources(TERMS_TEXTURE_REGISTER, 1, &terms);
  ID3D11SamplerState* sampler = g.sampler->state.Get();
  context.PSSetSamplers(GRID_SAMPLER_REGISTER, 1, &sampler);
}

void RenderPass::set_pipeline(const std::shared_ptr<gpu::RenderPipeline>& pipeline) {
  pipeline_ = static_cast<RenderPipeline*>(pipeline.get());
  ID3D11DeviceContext& context = *core_->context.Get();
  context.IASetInputLayout(pipeline_->input_layout.Get());
  context.IASetPrimitiveTopology(pipeline_->topology);
  context.VSSetShader(pipeline_->vertex.Get(), nullptr, 0);
  context.PSSetShader(pipeline_->pixel.Get(), nullptr, 0);
  context.OMSetBlendState(pipeline_->blend.Get(), nullptr, 0xFFFFFFFFu);
  context.RSSetState(pipeline_->raster.Get());
}

void RenderPass::set_vertex_buffer(std::uint32_t, const std::shared_ptr<gpu::Buffer>& buffer,
                                   std::uint64_t offset, std::uint64_t) {
  vertex_buffer_ = static_cast<Buffer&>(*buffer).buffer.Get();
  vertex_offset_ = static_cast<UINT>(offset);
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                      std::uint32_t first_vertex, std::uint32_t first_instance) {
  if (!has_target_ || pipeline_ == nullptr) return;
  ID3D11DeviceContext& context = *core_->context.Get();
  if (!pipeline_->strides.empty()) {
    if (vertex_buffer_ == nullptr) return;
    const UINT stride = pipeline_->strides.front();
    context.IASetVertexBuffers(0, 1, &vertex_buffer_, &stride, &vertex_offset_);
  }
  context.DrawInstanced(vertex_count, instance_count, first_vertex, first_instance);
}

void RenderPass::end() {
  // Unbound, the target can be read back or sampled by the next pass.
  core_->context->OMSetRenderTargets(0, nullptr, nullptr);
  has_target_ = false;
}

std::shared_ptr<gpu::RenderPass> CommandEncoder::begin_render_pass(const gpu::RenderPassDesc& desc) {
  if (!pass_ || pass_.use_count() > 1) pass_ = std::make_shared<RenderPass>(core_);
  pass_->begin(desc);
  return pass_;
}

std::shared_ptr<gpu::CommandBuffer> CommandEncoder::finish() {
  if (commands_.use_count() > 1) commands_ = std::make_shared<CommandBuffer>();
  return commands_;
}

}  // namespace nivora::render::d3d11
